#!/usr/bin/env bash
# The POSIX build made by the second compiler, clang 14, in build-clang, with
# every warning an error as in the g++ builds; then its unit tables, the runs
# of its programs (end to end, injected failures, fuzz corpora), since a
# second compiler may lay out differently what the failures' jumps rely on,
# and the build rules, which this compiler must refuse to build as g++ does.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh

# The preset "clang" (CMakePresets.json) names the compiler, the tree and
# the tests' labels.
cmake --preset clang -DVX_WERROR=ON
cmake --build --preset clang -j"$(nproc)"
ctest --preset clang -j"$(nproc)"
