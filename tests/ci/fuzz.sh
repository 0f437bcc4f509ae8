#!/usr/bin/env bash
# Runs each libFuzzer target for about a minute on its seed corpus (the seeds
# include the regressions of earlier findings); fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${VX_FUZZ_SECONDS:-60}
for target in integer_field_fuzz check_run_fuzz report_fuzz where_fuzz; do
  bash tests/fuzz/run.sh "$target" "$seconds"
done
