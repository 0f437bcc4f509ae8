#!/usr/bin/env bash
# The runs of the child programs under valgrind's memcheck, on a dynamically
# linked build (build-memcheck).
# The stage is a workflow of CMakePresets.json; this runs it, as
# tests/run_all.sh does.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh
cmake --workflow --preset ci-memcheck
