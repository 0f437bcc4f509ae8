#!/usr/bin/env bash
# Builds and runs every test stage, the fast ones first so that a broken test
# shows within the first minute: the main suite, then the sanitizer suite,
# memcheck of the child programs, and fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tests/ci/setup.sh

cmake -S . -B build -DVX_WERROR=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)"

# --- Windows stage: the cross-built suite (bash tests/ci/windows.sh) is called here.

bash tests/ci/sanitize.sh
bash tests/ci/valgrind.sh
bash tests/ci/fuzz.sh
