#!/usr/bin/env bash
# The POSIX build made by the second compiler, clang 14 (build-clang), every
# warning an error; its unit tables, end-to-end, injected and fuzz-corpus
# runs, and the build rules.
# The stage is a workflow of CMakePresets.json; this runs it, as
# tests/run_all.sh does.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh
cmake --workflow --preset ci-clang
