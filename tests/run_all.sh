#!/usr/bin/env bash
# Builds and runs every test stage, the fast ones first so that a broken test
# shows within the first minute. Each stage is a workflow of CMakePresets.json
# (cmake --workflow --list-presets names them): the main suite, the second
# compiler (clang), the Debug and Release builds' main suites, the Windows
# build under Wine, the ARM64 build under qemu-user, the musl build (whose
# programs the glibc-built tests run), the sanitizer suite and memcheck of
# the child programs, the coverage build measured and gated (its script,
# tests/ci/coverage.sh). Scripts remain for what no preset holds: three builds
# compared byte for byte (clones and one source package), the container
# image built with buildah and run under podman, fuzzing, and one quick run
# of the benchmark that judges no figure.
set -euo pipefail
cd "$(dirname "$0")/.."
# Nothing here reads standard input; CI may give none, and a closed one would
# be handed to whatever file a test (or Wine) opens next.
exec </dev/null

bash tests/ci/setup.sh

# Every core for each build and each ctest, unless the caller chose.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

cmake --workflow --preset ci-default
cmake --workflow --preset ci-clang
cmake --workflow --preset ci-debug
cmake --workflow --preset ci-release
cmake --workflow --preset ci-windows
cmake --workflow --preset ci-arm64
cmake --workflow --preset ci-musl
bash tests/ci/image.sh
bash tests/ci/reproducible.sh
cmake --workflow --preset ci-asan
cmake --workflow --preset ci-memcheck
bash tests/ci/fuzz.sh
cmake --workflow --preset ci-coverage
bash tests/ci/coverage.sh
bash bench/run.sh --quick
