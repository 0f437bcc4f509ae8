#!/usr/bin/env bash
# Builds and runs every test: the Windows build under Wine, fuzzing, memcheck,
# the sanitizer suite, then the main suite, whose result closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tests/ci/setup.sh
bash tests/ci/windows.sh
bash tests/ci/fuzz.sh
bash tests/ci/valgrind.sh
bash tests/ci/sanitize.sh

cmake -S . -B build -DVX_WERROR=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)"
