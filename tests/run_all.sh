#!/usr/bin/env bash
# Builds and runs every test stage, the fast ones first so that a broken test
# shows within the first minute: the main suite, the build of the second
# compiler (clang), the Debug and Release builds' main suites, the Windows
# build under Wine, the ARM64 build under qemu-user, three builds compared
# byte for byte (one from the source package), the sanitizer suite, memcheck
# of the child programs, fuzzing, and one quick run of the benchmark that
# judges no figure; after the ARM64 build, the musl build, whose programs the
# glibc-built tests run, and the container image made of its programs, run
# under podman.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tests/ci/setup.sh

cmake --preset default -DVX_WERROR=ON
cmake --build --preset default -j"$(nproc)"
ctest --preset default -j"$(nproc)"

bash tests/ci/clang.sh
bash tests/ci/build_types.sh
bash tests/ci/windows.sh
bash tests/ci/arm64.sh
bash tests/ci/musl.sh
bash tests/ci/image.sh
bash tests/ci/reproducible.sh
bash tests/ci/sanitize.sh
bash tests/ci/valgrind.sh
bash tests/ci/fuzz.sh
bash bench/run.sh --quick
