#!/usr/bin/env bash
# Puts the cost of a run of vx_h308d2e5 beside a floor, a C program built and
# linked as the program is that makes the same reads and writes and nothing
# else: instructions (callgrind), peak resident memory (/usr/bin/time -v) and
# median wall time (hyperfine), for four outcomes, all under an empty
# environment; then the C library's start-up alone, the cost of the hardening,
# large descriptors in a regular file and through a named pipe, and the
# Windows program under Wine.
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
source bench/builds.sh
source bench/wine.sh

readonly BUILD_DIR=build
readonly PROGRAM=$PWD/$BUILD_DIR/vx_h308d2e5
readonly BENCH_DIR=$PWD/build-bench
readonly UNHARDENED_DIR=build-bench/unhardened
readonly UNHARDENED_PROGRAM=$PWD/$UNHARDENED_DIR/vx_h308d2e5
readonly FLOOR=$BENCH_DIR/floor
readonly EMPTY=$BENCH_DIR/empty
readonly GENERATOR=$BENCH_DIR/make_growth
readonly GROWTH_TIME_TARGET=1.3
readonly PIPE_TIME_TARGET=1
readonly GROWTH_RSS_TARGET_PERCENT=5
readonly WINE_TIME_TARGET=2
readonly WINE_RSS_TARGET_MIB=0.5
BUILD_JOBS=$(nproc)
((BUILD_JOBS <= 6)) || BUILD_JOBS=6
readonly BUILD_JOBS
# The musl rows name the paths above.
source bench/musl.sh

parse_args() {
  MODE=full
  case ${1:-} in
    "") ;;
    --quick) MODE=quick ;;
    *) die "usage: bash bench/run.sh [--quick]" ;;
  esac
  if [ "$MODE" = quick ]; then
    GROWTH_BYTES=$((16 << 20)) WINE_BYTES=$((1 << 20)) RSS_RUNS=3 WARMUP=3 RUNS=20
    GROWTH_RUNS=2 WINE_RUNS=2
  else
    GROWTH_BYTES=$((1 << 30)) WINE_BYTES=$((32 << 20)) RSS_RUNS=9 WARMUP=50 RUNS=500
    GROWTH_RUNS=3 WINE_RUNS=5
  fi
  readonly MODE GROWTH_BYTES WINE_BYTES RSS_RUNS WARMUP RUNS GROWTH_RUNS WINE_RUNS
}

# Installs valgrind, GNU time and hyperfine when missing (needs root), and
# finds them: under the empty environment there is no PATH to search.
ensure_tools() {
  local missing=()
  command -v valgrind >/dev/null || missing+=(valgrind)
  [ -x /usr/bin/time ] || missing+=(time)
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  command -v gcc >/dev/null || missing+=(gcc)
  if [ ${#missing[@]} -ne 0 ]; then
    [ "$(id -u)" = 0 ] || die "missing ${missing[*]}; install them or run as root"
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" </dev/null
  fi
  VALGRIND=$(command -v valgrind)
  HYPERFINE=$(command -v hyperfine)
  readonly VALGRIND HYPERFINE
}

# One row of outcomes.tsv: label, instruction target, then instructions, peak
# RSS (KiB) and median wall time (s), each for the program and the floor; and
# of hardening.tsv, when there is an unhardened build: label, instructions of
# the program hardened and not, of the floor hardened and not.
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
  rss_program=$(peak_rss program "$dir" "$outcome" "$RSS_RUNS" "$PROGRAM")
  rss_floor=$(peak_rss floor "$dir" "$outcome" "$RSS_RUNS" "$FLOOR")
  wall_program=$(median_wall "$dir" "$WARMUP" "$RUNS" "$PROGRAM")
  wall_floor=$(median_wall "$dir" "$WARMUP" "$RUNS" "$FLOOR")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "${OUTCOME_LABEL[$outcome]}" \
    "${INSTRUCTION_TARGET[$outcome]}" "$instr_program" "$instr_floor" \
    "$rss_program" "$rss_floor" "$wall_program" "$wall_floor" >>"$WORK/outcomes.tsv"
  [ "$MEASURE_HARDENING" = yes ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\n' "${OUTCOME_LABEL[$outcome]}" "$instr_program" \
    "$(instructions "unhardened program" "$UNHARDENED_PROGRAM" "$dir" "$outcome")" "$instr_floor" \
    "$(instructions "unhardened floor" "${FLOOR}_unhardened" "$dir" "$outcome")" >>"$WORK/hardening.tsv"
}

# startup.tsv: instructions, peak RSS (KiB) and median wall time (s) of an
# empty main, and its instructions unhardened ("-" without that build).
measure_startup() {
  local dir=$WORK/startup
  mkdir -p "$dir"
  write_expected empty "$EXPECTED/empty"
  echo "measuring: the C library's start-up alone"
  checked_run "empty main" "$EMPTY" "$dir" empty
  local unhardened=-
  [ "$MEASURE_HARDENING" = yes ] && unhardened=$(instructions "unhardened empty main" "${EMPTY}_unhardened" "$dir" empty)
  printf '%s\t%s\t%s\t%s\n' "$(instructions "empty main" "$EMPTY" "$dir" empty)" \
    "$(peak_rss "empty main" "$dir" empty "$RSS_RUNS" "$EMPTY")" \
    "$(median_wall "$dir" "$WARMUP" "$RUNS" "$EMPTY")" "$unhardened" >"$WORK/startup.tsv"
}

# size_label BYTES: "1 GiB", "16 MiB".
size_label() {
  if (($1 >= 1 << 30)); then echo "$(($1 >> 30)) GiB"; else echo "$(($1 >> 20)) MiB"; fi
}

# growth_row LABEL RSS WALL REFERENCE REFERENCE_WALL TARGET: one row of
# growth.tsv ("-" where nothing is compared).
growth_row() {
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$WORK/growth.tsv"
}

# The format code after a long run of marks and blanks in a regular file,
# beside wc -l on the same file. KIND is make_growth's (blanks by default),
# PROGRAM the glibc build's by default.
measure_regular_growth() {
  local label=$1 kind=${2:-blanks} program=${3:-$PROGRAM} dir=$WORK/growth_regular
  echo "making and measuring: $label"
  make_blanks_growth "$GROWTH_BYTES" "$dir" "$kind"
  local rss wall wc_wall
  rss=$(peak_rss program "$dir" pass 1 "$program")
  wall=$(median_wall "$dir" 1 "$GROWTH_RUNS" "$program")
  wc_wall=$(median_wall "$dir" 1 "$GROWTH_RUNS" "$(command -v wc)" -l "$DESCRIPTOR")
  rm -rf "$dir"
  growth_row "$label" "$rss" "$wall" "\`wc -l\` on the same file" "$wc_wall" "$GROWTH_TIME_TARGET"
}

# Such a descriptor read through a named pipe that cat fills, beside cat into
# wc -l through a pipe. Without form feeds: a page mark is one only in a
# regular file, elsewhere it is the character that stands for the code.
# KIND and PROGRAM as for measure_regular_growth, TARGET the ratio's.
measure_pipe_growth() {
  local label=$1 kind=${2:-unpaged_blanks} program=${3:-$PROGRAM} target=${4:-$PIPE_TIME_TARGET}
  local dir=$WORK/growth_pipe
  echo "making and measuring: $label"
  make_blanks_growth "$GROWTH_BYTES" "$dir" "$kind"
  mv "$dir/$DESCRIPTOR" "$dir/filler"
  mkfifo "$dir/$DESCRIPTOR"
  local cat wc feed report=$WORK/time.txt status rss wall cat_wall
  cat=$(command -v cat) wc=$(command -v wc)
  # A program that never opens the pipe leaves its writer waiting: bounded.
  feed="$(command -v timeout) 600 $cat filler >$DESCRIPTOR &"
  status=$(run_in "$dir" "${NO_ASLR[@]}" /bin/bash -c "$feed /usr/bin/time -v -o $report $program; s=\$?; wait; exit \$s")
  check_run "program through a named pipe" pass "$status"
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$report")
  wall=$(shell_wall "$dir" 1 "$GROWTH_RUNS" "$cat filler >$DESCRIPTOR & $program; wait")
  cat_wall=$(shell_wall "$dir" 1 "$GROWTH_RUNS" "$cat filler | $wc -l")
  rm -rf "$dir"
  growth_row "$label" "$rss" "$wall" "\`cat file \\| wc -l\`" "$cat_wall" "$target"
}

# The sample followed by a long text after its end keyword: only memory.
measure_tail_growth() {
  local label=$1 dir=$WORK/growth_tail
  echo "making and measuring: $label"
  make_tail_growth "$GROWTH_BYTES" "$dir"
  local rss wall
  rss=$(peak_rss program "$dir" pass 1 "$PROGRAM")
  wall=$(median_wall "$dir" 1 "$GROWTH_RUNS" "$PROGRAM")
  rm -rf "$dir"
  growth_row "$label" "$rss" "$wall" - - -
}

# The program's peak RSS on the sample, from the outcome rows.
sample_rss() {
  awk -F'\t' -v label="${OUTCOME_LABEL[pass]}" '$1 == label { print $5 }' "$WORK/outcomes.tsv"
}

print_outcome_table() {
  awk -F'\t' -v target_kib="$RSS_TARGET_KIB" -f bench/format.awk -f bench/outcome_table.awk "$WORK/outcomes.tsv"
  awk -F'\t' -f bench/format.awk -f bench/startup_line.awk "$WORK/startup.tsv"
}

print_hardening_table() {
  if [ ! -s "$WORK/hardening.tsv" ]; then
    echo "Hardening cost: not measured, this build has no \`VX_HARDEN\` option to build without it."
    return 0
  fi
  awk -F'\t' -f bench/format.awk -f bench/hardening_table.awk "$WORK/hardening.tsv"
}

print_growth_table() {
  awk -F'\t' -v sample_rss="$(sample_rss)" -v rss_target="$GROWTH_RSS_TARGET_PERCENT" \
    -f bench/format.awk -f bench/growth_table.awk "$WORK/growth.tsv"
}

print_wine_table() {
  if [ -s "$WORK/wine.note" ]; then
    cat "$WORK/wine.note"
    return 0
  fi
  awk -F'\t' -v time_target="$WINE_TIME_TARGET" -v rss_target="$WINE_RSS_TARGET_MIB" \
    -f bench/format.awk -f bench/wine_table.awk "$WORK/wine.tsv"
  echo
  echo "The Windows C programs are built by MinGW-w64 with the Windows program's flags, $WINDOWS_FLAGS."
}

print_header() {
  local commit
  # Outside git (an unpacked source package), the commit the package recorded.
  commit=$(git rev-parse --short HEAD 2>/dev/null ||
    sed -n 's/^set(VX_SOURCE_COMMIT \(.......\).*/\1/p' packaging/source_commit.cmake 2>/dev/null || echo unknown)
  echo "Made by \`bash bench/run.sh${1:+ $1}\` ($MODE mode) at commit $commit, $(date -u +%Y-%m-%d)," \
    "on $(nproc) cores of $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)."
  echo "Every run under an empty environment (\`env -i\`). Callgrind instructions per run, median peak" \
    "RSS of $RSS_RUNS runs${NO_ASLR[0]:+ (address-space randomisation off)}, median wall time of $RUNS runs ($WARMUP warm-up); large descriptors:" \
    "$GROWTH_RUNS runs (1 warm-up); under Wine: $WINE_RUNS runs (1 warm-up)."
  echo "The C programs are compiled and linked with the program's flags, \`$FLOOR_FLAGS\` ($HARDENED_FLAGS_SOURCE)."
}

print_tables() {
  echo
  print_header "$@"
  echo
  print_outcome_table
  echo
  print_hardening_table
  echo
  print_musl_table
  echo
  print_growth_table
  echo
  print_wine_table
}

main() {
  parse_args "$@"
  ensure_tools
  build_all
  build_musl
  program_flags "$BUILD_DIR"
  FLOOR_FLAGS="${C_FLAGS[*]} ${LINK_FLAGS[*]}"
  # The large descriptors are made here, in the build tree, and deleted at once.
  WORK=$(mktemp -d "$BENCH_DIR/work.XXXXXX")
  EXPECTED=$WORK/expected
  trap 'stop_wine; rm -rf "$WORK"' EXIT
  trap 'exit 130' INT TERM
  mkdir -p "$EXPECTED"
  local outcome
  for outcome in "${OUTCOMES[@]}"; do
    measure_outcome "$outcome"
    measure_musl_outcome "$outcome"
  done
  measure_startup
  local size
  size=$(size_label "$GROWTH_BYTES")
  measure_regular_growth "format code after $size of line ends and blanks"
  measure_pipe_growth "format code after $size of line feeds and blanks, through a named pipe"
  # The plainest long file: bare line marks, for the glibc and the musl build.
  measure_regular_growth "format code after $size of bare line marks" marks
  measure_pipe_growth "format code after $size of bare line marks, through a named pipe" marks "$PROGRAM" "$GROWTH_TIME_TARGET"
  if [ ! -s "$BENCH_DIR/musl.note" ]; then
    measure_regular_growth "musl: format code after $size of bare line marks" marks "$MUSL_PROGRAM"
    measure_pipe_growth "musl: format code after $size of bare line marks, through a named pipe" marks "$MUSL_PROGRAM" "$GROWTH_TIME_TARGET"
  fi
  measure_tail_growth "$size of text after \`\\\\FINEND\`"
  measure_wine
  print_tables "$@" | tee "$BENCH_DIR/table.md"
  echo
  echo "All outputs checked: the program and the C programs wrote the expected bytes and status."
  echo "Table saved in build-bench/table.md."
}

main "$@"
# The batch companion's rows (bench/batch.sh), in the same mode.
bash bench/batch.sh "$@"
