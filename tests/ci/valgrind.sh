#!/usr/bin/env bash
# Runs the end-to-end tests of the check run with every child program under
# valgrind's memcheck; any memcheck error (invalid access, use of undefined
# values, definite leak) makes the child exit with 99, and so fails its test.
# Left out: the tests that make machine faults on purpose, the heavy runs
# (huge_line_count), and heap exhaustion, whose test program keeps every block
# it got until the heap is full and so leaks them on purpose.
set -euo pipefail
cd "$(dirname "$0")/../.."

# memcheck follows the heap only of a program linked against the shared C
# library (cmake/linking.cmake), so this build is its own.
build=${VX_MEMCHECK_BUILD_DIR:-build-memcheck}
cmake -S . -B "$build" -DVX_WERROR=ON -DVX_STATIC=OFF
cmake --build "$build" -j"$(nproc)" --target vx_e2e_tests

export VX_PROGRAM_WRAPPER="valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite -q"
"$build/tests/vx_e2e_tests" --gtest_filter='-*fault*:*huge_line_count*:*heap_exhaustion*'
