#!/usr/bin/env bash
# The musl build (build-musl): its plain contracts, this machine's end-to-end,
# companion and whole-run injected tables run against its programs, its
# hardening, the .tar.gz and an empty root (tests/cross).
# The stage is a workflow of CMakePresets.json; this runs it, as
# tests/run_all.sh does.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh
cmake --workflow --preset ci-musl
