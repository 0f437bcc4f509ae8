#!/usr/bin/env bash
# Puts the cost of a run of vx_h308d2e5 beside a floor, a static C program that
# makes the same reads and writes and nothing else: instructions (callgrind),
# peak resident memory (/usr/bin/time -v) and median wall time (hyperfine), for
# four outcomes, then peak memory and wall time on two large descriptors.
#
#   bash bench/run.sh           full figures (1 GiB descriptors)
#   bash bench/run.sh --quick   the same steps, small and short, for CI
#
# Exits non-zero only when a tool, a build or an output check fails; the
# targets are printed beside the figures, not judged.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

source bench/measure.sh
source bench/outcomes.sh

readonly BUILD_DIR=build
readonly PROGRAM=$PWD/$BUILD_DIR/vx_h308d2e5
readonly BENCH_DIR=$PWD/build-bench
readonly FLOOR=$BENCH_DIR/floor
readonly GENERATOR=$BENCH_DIR/make_growth
readonly GROWTH_TIME_TARGET=3
readonly GROWTH_RSS_TARGET_PERCENT=5

parse_args() {
  MODE=full
  case ${1:-} in
    "") ;;
    --quick) MODE=quick ;;
    *) die "usage: bash bench/run.sh [--quick]" ;;
  esac
  if [ "$MODE" = quick ]; then
    GROWTH_BYTES=$((16 << 20)) RSS_RUNS=3 WARMUP=3 RUNS=20 GROWTH_RUNS=2
  else
    GROWTH_BYTES=$((1 << 30)) RSS_RUNS=9 WARMUP=50 RUNS=500 GROWTH_RUNS=3
  fi
  readonly MODE GROWTH_BYTES RSS_RUNS WARMUP RUNS GROWTH_RUNS
}

# Installs valgrind, GNU time and hyperfine when missing (needs root).
ensure_tools() {
  local missing=()
  command -v valgrind >/dev/null || missing+=(valgrind)
  [ -x /usr/bin/time ] || missing+=(time)
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  command -v gcc >/dev/null || missing+=(gcc)
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" = 0 ] || die "missing ${missing[*]}; install them or run as root"
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" </dev/null
}

# quiet_step LOG CMD...: runs CMD with its output in LOG, shown only on failure.
quiet_step() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    die "failed: $*"
  fi
}

# The program the normal way, as the tests build it; the floor and the
# generator of large descriptors beside it, never shipped.
build_all() {
  mkdir -p "$BENCH_DIR"
  echo "building $BUILD_DIR/vx_h308d2e5 ..."
  quiet_step "$BENCH_DIR/configure.log" cmake -S . -B "$BUILD_DIR"
  quiet_step "$BENCH_DIR/build.log" cmake --build "$BUILD_DIR" -j --target vx_h308d2e5
  quiet_step "$BENCH_DIR/floor.log" gcc -O2 -static -o "$FLOOR" bench/floor.c
  quiet_step "$BENCH_DIR/make_growth.log" gcc -O2 -o "$GENERATOR" bench/make_growth.c
}

# One row of outcomes.tsv: label, instruction target, then instructions, peak
# RSS (KiB) and median wall time (s), each for the program and the floor.
measure_outcome() {
  local outcome=$1
  local dir=$WORK/$outcome
  make_descriptor "$outcome" "$dir"
  write_expected "$outcome" "$EXPECTED/$outcome"
  echo "measuring: ${OUTCOME_LABEL[$outcome]}"
  checked_run program "$PROGRAM" "$dir" "$outcome"
  checked_run floor "$FLOOR" "$dir" "$outcome"
  local instr_program instr_floor rss_program rss_floor wall_program wall_floor
  instr_program=$(instructions program "$PROGRAM" "$dir" "$outcome")
  instr_floor=$(instructions floor "$FLOOR" "$dir" "$outcome")
  rss_program=$(peak_rss program "$PROGRAM" "$dir" "$outcome" "$RSS_RUNS")
  rss_floor=$(peak_rss floor "$FLOOR" "$dir" "$outcome" "$RSS_RUNS")
  wall_program=$(median_wall "$dir" "$WARMUP" "$RUNS" "$PROGRAM")
  wall_floor=$(median_wall "$dir" "$WARMUP" "$RUNS" "$FLOOR")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "${OUTCOME_LABEL[$outcome]}" \
    "${INSTRUCTION_TARGET[$outcome]}" "$instr_program" "$instr_floor" \
    "$rss_program" "$rss_floor" "$wall_program" "$wall_floor" >>"$WORK/outcomes.tsv"
}

# size_label BYTES: "1 GiB", "16 MiB".
size_label() {
  if (($1 >= 1 << 30)); then echo "$(($1 >> 30)) GiB"; else echo "$(($1 >> 20)) MiB"; fi
}

# measure_growth KIND LABEL: one row of growth.tsv for a large passing
# descriptor: label, peak RSS (KiB), median wall time (s), and the median wall
# time of wc -l on the same file ("-" when not compared).
measure_growth() {
  local kind=$1 label=$2
  local dir=$WORK/growth_$kind
  echo "making and measuring: $label"
  "make_${kind}_growth" "$GROWTH_BYTES" "$dir"
  local rss wall wc_wall=-
  rss=$(peak_rss program "$PROGRAM" "$dir" pass 1)
  wall=$(median_wall "$dir" 1 "$GROWTH_RUNS" "$PROGRAM")
  if [ "$kind" = blanks ]; then
    wc_wall=$(median_wall "$dir" 1 "$GROWTH_RUNS" "$(command -v wc)" -l "$DESCRIPTOR")
  fi
  rm -rf "$dir"
  printf '%s\t%s\t%s\t%s\n' "$label" "$rss" "$wall" "$wc_wall" >>"$WORK/growth.tsv"
}

# The program's peak RSS on the sample, from the outcome rows.
sample_rss() {
  awk -F'\t' -v label="${OUTCOME_LABEL[pass]}" '$1 == label { print $5 }' "$WORK/outcomes.tsv"
}

print_outcome_table() {
  awk -F'\t' -v target_mib="$RSS_TARGET_MIB" -f bench/format.awk -f bench/outcome_table.awk "$WORK/outcomes.tsv"
}

print_growth_table() {
  awk -F'\t' -v sample_rss="$(sample_rss)" -v rss_target="$GROWTH_RSS_TARGET_PERCENT" \
    -v time_target="$GROWTH_TIME_TARGET" -f bench/format.awk -f bench/growth_table.awk "$WORK/growth.tsv"
}

print_header() {
  local commit
  commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
  echo "Made by \`bash bench/run.sh${1:+ $1}\` ($MODE mode) at commit $commit, $(date -u +%Y-%m-%d)," \
    "on $(nproc) cores of $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)."
  echo "Callgrind instructions per run, median peak RSS of $RSS_RUNS runs, median wall time of" \
    "$RUNS runs ($WARMUP warm-up); large descriptors: $GROWTH_RUNS runs (1 warm-up)."
}

main() {
  parse_args "$@"
  ensure_tools
  build_all
  WORK=$(mktemp -d)
  EXPECTED=$WORK/expected
  trap 'rm -rf "$WORK"' EXIT
  trap 'exit 130' INT TERM
  mkdir -p "$EXPECTED"
  local outcome
  for outcome in "${OUTCOMES[@]}"; do
    measure_outcome "$outcome"
  done
  local size
  size=$(size_label "$GROWTH_BYTES")
  measure_growth blanks "format code after $size of line ends and blanks"
  measure_growth tail "$size of text after \`\\\\FINEND\`"
  {
    echo
    print_header "$@"
    echo
    print_outcome_table
    echo
    print_growth_table
  } | tee "$BENCH_DIR/table.md"
  echo
  echo "All outputs checked: the program and the floor wrote the expected bytes and status."
  echo "Table saved in build-bench/table.md."
}

main "$@"
# The batch companion's rows (bench/batch.sh), in the same mode.
bash bench/batch.sh "$@"
