#!/usr/bin/env bash
# The Windows build (build-windows), cross-built with MinGW-w64 and tested
# under Wine: its unit tables, this machine's end-to-end, fault, limit and
# companion tables run against its programs, and the .zip (tests/cross).
# The stage is a workflow of CMakePresets.json; this runs it, as
# tests/run_all.sh does.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh
cmake --workflow --preset ci-windows
