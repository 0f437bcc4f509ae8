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

build=${VX_CLANG_BUILD_DIR:-build-clang}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DVX_WERROR=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" -L 'unit|e2e|inject|fuzz_corpus|build_rules'
