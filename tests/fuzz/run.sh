#!/usr/bin/env bash
# Builds one fuzz target when needed and runs it for SECONDS on a scratch copy
# of its seed corpus; exits non-zero on any finding (crash, broken property,
# sanitizer report, leak, time-out), whose input is kept in fuzz-out/TARGET/.
# Usage: tests/fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#   TARGET is integer_field_fuzz, check_run_fuzz, report_fuzz or where_fuzz
#   VX_FUZZ_BUILD_DIR  build directory (default build-fuzz)
#   VX_FUZZ_KEEP       directory to copy the grown corpus into afterwards
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
case "$target" in
  integer_field_fuzz) dict=tests/fuzz/integer_field.dict ;;
  check_run_fuzz) dict=tests/fuzz/check_run.dict ;;
  report_fuzz) dict=tests/fuzz/report.dict ;;
  where_fuzz) dict=tests/fuzz/where.dict ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac

root=$PWD
build=${VX_FUZZ_BUILD_DIR:-build-fuzz}
# The preset "ci-fuzz" (CMakePresets.json): clang 14, the fuzz targets alone,
# every warning an error.
cmake --preset ci-fuzz -B "$build" >/dev/null
cmake --build "$build" --target "$target" -j"$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "tests/fuzz/corpus/$target" "$scratch/corpus"
artifacts=$root/fuzz-out/$target
mkdir -p "$artifacts"

# Paths are absolute: a target may change its working directory.
status=0
"$root/$build/tests/fuzz/$target" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict="$root/$dict" -artifact_prefix="$artifacts/" "$@" "$scratch/corpus" || status=$?

if [ -n "${VX_FUZZ_KEEP:-}" ]; then
  mkdir -p "$VX_FUZZ_KEEP"
  cp -R "$scratch/corpus/." "$VX_FUZZ_KEEP/"
fi
if [ "$status" -ne 0 ]; then
  echo "$target: finding (exit $status); inputs in $artifacts" >&2
  exit "$status"
fi
echo "$target: no finding in $seconds s"
