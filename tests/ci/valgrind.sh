#!/usr/bin/env bash
# Runs the end-to-end and injected-failure tests with every child program
# under valgrind's memcheck, in parallel through ctest; any memcheck error
# (invalid access, use of undefined values, definite leak) makes the child exit
# with 99, and so fails its test. memcheck follows the heap of a program linked
# against the shared C library only, so this build (build-memcheck) links
# dynamically. Left out: the tests that make machine faults on purpose, the
# heavy run (huge_line_count), and heap exhaustion, whose test program keeps
# every block it got until the heap is full and so leaks them on purpose; the
# file-size limit, since valgrind itself is ended by SIGXFSZ although the
# program sets it aside; the data-segment sweep skips itself, since valgrind
# would run under the limit too.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${VX_MEMCHECK_BUILD_DIR:-build-memcheck}
cmake -S . -B "$build" -DVX_WERROR=ON -DVX_STATIC=OFF
cmake --build "$build" -j"$(nproc)"

export VX_PROGRAM_WRAPPER="valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite -q"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" -L 'e2e|inject|lot' \
  -E 'machine_fault|huge_line_count|heap_exhaustion|file_size_limit'
