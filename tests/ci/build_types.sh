#!/usr/bin/env bash
# The main suite in the Debug and Release builds (build-debug, build-release),
# every warning an error.
# The stage is a workflow of CMakePresets.json; this runs it, as
# tests/run_all.sh does.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh
cmake --workflow --preset ci-debug
cmake --workflow --preset ci-release
