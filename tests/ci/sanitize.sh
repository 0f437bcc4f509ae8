#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# (g++) in build-asan and runs the test suite there; fails on any error.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The program turns machine faults into failure reports with its own signal
# handlers, on its own alternate stack, and the fault tests check those reports.
# AddressSanitizer installs handlers for the same signals at start-up; the
# program's later sigaction calls replace them only while ASan allows user
# handlers (allow_user_segv_handler, on by default). With handle_*=0 ASan
# installs none, so the faults reach the program's handlers whatever that
# default, and with use_sigaltstack=0 it leaves the program's alternate stack
# alone. Leaks are findings. UBSan stops at the first report
# (-fno-sanitize-recover=all in cmake/sanitizers.cmake) and prints its stack.
# The test preset "asan" (CMakePresets.json) sets these options. Left out:
# the two tests that configure and build programs of their own, without
# sanitizers whatever this tree's options (the source package's and the
# unhardened static package's); the main suite runs them.
cmake --preset asan -DVX_WERROR=ON
cmake --build --preset asan -j"$(nproc)"
ctest --preset asan -j"$(nproc)" -E '^install\.(source_package|static_deb_package)$'
