#!/usr/bin/env bash
# The Windows build (build-windows), cross-built with MinGW-w64 and tested
# under Wine: its unit tables, this machine's end-to-end, fault, limit and
# companion tables run against its programs, and the .zip (tests/cross).
# The stage is a workflow of CMakePresets.json; this runs it, as
# tests/run_all.sh does.
#   bash tests/ci/windows.sh [WORKFLOW]
# WORKFLOW, ci-windows by default: windows-debug tests the Debug build the
# same way, in build-windows-debug.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh
cmake --workflow --preset "${1:-ci-windows}"
