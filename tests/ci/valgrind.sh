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
# would run under the limit too; and the concurrent reports, sixty-four
# programs at once, too heavy for as many memchecks side by side (the
# report's path is the same one that the single runs check here).
set -euo pipefail
cd "$(dirname "$0")/../.."

# The preset "memcheck" (CMakePresets.json) holds the build's options, the
# wrapper and the tests' selection.
cmake --preset memcheck -DVX_WERROR=ON
cmake --build --preset memcheck -j"$(nproc)"
ctest --preset memcheck -j"$(nproc)"
