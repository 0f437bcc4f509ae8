#!/usr/bin/env bash
# The 64-bit ARM Linux build (build-arm64), cross-built and tested under qemu-
# user: its unit tables, injected failures and fuzz corpora, this machine's
# end-to-end tables run against its programs, and the packages (tests/cross).
# The stage is a workflow of CMakePresets.json; this runs it, as
# tests/run_all.sh does.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh
cmake --workflow --preset ci-arm64
