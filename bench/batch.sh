#!/usr/bin/env bash
# The batch rows: vx_h308d2e5-lot over a tree of data sets of mixed outcomes,
# -j = the number of processors, beside (a) xargs -0 -P running the checker
# alone, each job's output captured in files of its own (the floor of one
# process per directory), and (b) GNU parallel with --tag; then its peak
# resident memory for a short and a long list.
#
# and the latency from a name's arrival to its record, beside the checker's
# own run time.
#
#   bash bench/batch.sh           10,000 directories; memory for 1,000 and 100,000 names
#   bash bench/batch.sh --quick   the same steps, small, for CI
#
# Exits non-zero only when a tool, a build or an output check fails; the
# targets are printed beside the figures, not judged.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

source bench/measure.sh

readonly BUILD_DIR=build
readonly BIN=$PWD/$BUILD_DIR
# The musl build's companion, which starts the musl checker beside it.
readonly MUSL_BIN=$PWD/build-musl
readonly WORK=$PWD/build-bench/batch
readonly JOBS=$(nproc)

parse_args() {
  case ${1:-} in
    "") MODE=full DIRS=10000 RUNS=3 SHORT_LIST=1000 LONG_LIST=100000 NAMES_FED=1000 ;;
    --quick) MODE=quick DIRS=400 RUNS=3 SHORT_LIST=200 LONG_LIST=4000 NAMES_FED=100 ;;
    *) die "usage: bash bench/batch.sh [--quick]" ;;
  esac
  readonly MODE DIRS RUNS SHORT_LIST LONG_LIST NAMES_FED
}

build() {
  [ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S . -B "$BUILD_DIR" >/dev/null
  cmake --build "$BUILD_DIR" -j"$JOBS" --target vx_h308d2e5 vx_h308d2e5-lot >/dev/null
  if [ -f /usr/lib/x86_64-linux-musl/rcrt1.o ]; then
    [ -f "$MUSL_BIN/CMakeCache.txt" ] || cmake --preset musl >/dev/null
    cmake --build "$MUSL_BIN" -j"$JOBS" --target vx_h308d2e5 vx_h308d2e5-lot >/dev/null
  fi
  command -v parallel >/dev/null || die "GNU parallel is missing (bash tests/ci/setup.sh installs it)"
  mkdir -p "$WORK"
  gcc -O2 -o "$WORK/../latency" bench/latency.c
}

# The tree: directory i passes, is rejected, has no descriptor or holds a bad
# format code, by i mod 4; expected.tsv is the record of each, in order.
make_tree() {
  rm -rf "$WORK"
  mkdir -p "$WORK/tree"
  local i dir
  for ((i = 0; i < DIRS; i++)); do
    dir=$(printf 'tree/d%05d' "$i")
    mkdir "$WORK/$dir"
    case $((i % 4)) in
      0) printf '\\\\MOLVAN-PESKET\n\\\\FORMAT\n2\n\\\\FICHIERS\nx\nd%05d.dat\n\\\\FINEND\n' "$i" >"$WORK/$dir/VX_H308D2E1.txt"
         printf '%s\tpass\tOK\td%05d.dat\n' "$dir" "$i" ;;
      1) printf 'x\n' >"$WORK/$dir/VX_H308D2E1.txt"
         printf '%s\treject\tERREUR1\tERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU\n' "$dir" ;;
      2) printf '%s\tfailure\tNAME_ERROR\ts-fileio:889\n' "$dir" ;;
      3) printf '\\\\MOLVAN-PESKET\n\\\\FORMAT\nx\n' >"$WORK/$dir/VX_H308D2E1.txt"
         printf '%s\tfailure\tDATA_ERROR\ta-tiinio:71 instantiated at vx_h308d2e5:21\n' "$dir" ;;
    esac
  done >"$WORK/expected.tsv"
  (cd "$WORK" && printf '%s\0' tree/*) >"$WORK/list"
}

# repeated_list COUNT OUT: the first 1,000 names of the tree again and again,
# NUL-separated, COUNT of them. Files between the steps: a pipe cut short by
# head would end its writers by SIGPIPE.
repeated_list() {
  local count=$1 out=$2
  (cd "$WORK" && find tree -mindepth 1 -maxdepth 1 -print0 | sort -z) >"$WORK/names"
  head -zn 1000 "$WORK/names" >"$WORK/first"
  local per_copy copies i
  per_copy=$(tr -cd '\0' <"$WORK/first" | wc -c)
  copies=$(((count + per_copy - 1) / per_copy))
  for ((i = 0; i < copies; i++)); do cat "$WORK/first"; done >"$WORK/repeated"
  head -zn "$count" "$WORK/repeated" >"$out"
  [ "$(tr -cd '\0' <"$out" | wc -c)" = "$count" ] || die "the list of $count names came out short"
}

check_outputs() {
  local status=0
  (cd "$WORK" && "$BIN/vx_h308d2e5-lot" -0 -q -j "$JOBS" <list >lot.tsv) || status=$?
  cmp -s "$WORK/lot.tsv" "$WORK/expected.tsv" || die "the companion's records differ from build-bench/batch/expected.tsv"
  [ "$status" = 2 ] || die "the companion's status is $status, not 2"
  if [ -x "$MUSL_BIN/vx_h308d2e5-lot" ]; then
    status=0
    (cd "$WORK" && "$MUSL_BIN/vx_h308d2e5-lot" -0 -q -j "$JOBS" <list >lot_musl.tsv) || status=$?
    cmp -s "$WORK/lot_musl.tsv" "$WORK/expected.tsv" || die "the musl companion's records differ from expected.tsv"
    [ "$status" = 2 ] || die "the musl companion's status is $status, not 2"
  fi
  (cd "$WORK" && xargs -0 -P "$JOBS" -I{} sh -c 'cd "$1" && exec "$0" >.vx.out 2>.vx.err' "$BIN/vx_h308d2e5" {} <list) || true
  [ "$(cat "$WORK/tree/d00000/.vx.out" | sed -n 2p)" = "Nom du fichier = d00000.dat" ] || die "xargs jobs left no output"
  local tagged
  tagged=$(cd "$WORK" && parallel -0 -j "$JOBS" --tag "cd {} && $BIN/vx_h308d2e5" <list 2>&1 | grep -c 'Nom du fichier' || true)
  [ "$tagged" = $((DIRS / 4)) ] || die "GNU parallel tagged $tagged passing lines, not $((DIRS / 4))"
}

# wall CMD: median wall time in seconds of CMD (a shell command, in WORK).
wall() {
  local json=$WORK/hyperfine.json
  (cd "$WORK" && hyperfine -i --warmup 1 --runs "$RUNS" --export-json "$json" "$1") >"$WORK/hyperfine.log" 2>&1 ||
    { cat "$WORK/hyperfine.log" >&2; die "hyperfine failed on $1"; }
  awk '/"median":/ { gsub(/[",]/, ""); print $2; exit }' "$json"
}

# peak_kib LIST FIELD: the companion's own peak of FIELD in KiB, sampled from
# /proc until it ends, median of 5 runs. VmHWM is the peak resident set as the
# kernel keeps it; with -j above 1 it creeps up with the number of children
# started (at -j 1 it does not), while the resident set sampled stays flat.
# RssAnon, its anonymous memory (what the program allocates), is the part
# that a list's length could make grow. /usr/bin/time would report the
# largest of its reaped children's as well.
peak_kib() {
  local list=$1 field=$2 i
  cd "$WORK"
  for ((i = 0; i < 5; i++)); do
    "$BIN/vx_h308d2e5-lot" -0 -q -j "$JOBS" <"$list" >/dev/null &
    local pid=$! peak=0 now
    # Past the shell's fork, once the companion runs (a short list may be
    # done within a fixed pause).
    while [ -e "/proc/$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$BIN/vx_h308d2e5-lot" ]; do :; done
    while now=$(awk -v f="$field:" '$1 == f { print $2 }' "/proc/$pid/status" 2>/dev/null) && [ -n "$now" ]; do
      [ "$now" -le "$peak" ] || peak=$now
      sleep 0.01
    done
    wait "$pid" || true
    echo "$peak"
  done | median_of
}

main() {
  parse_args "$@"
  build
  make_tree
  check_outputs
  local lot xargs_floor gnu_parallel short long short_anon long_anon
  lot=$(wall "$BIN/vx_h308d2e5-lot -0 -q -j $JOBS <list >/dev/null")
  # The same batch through the musl companion and checker, in the same run.
  local musl_lot=-
  [ -x "$MUSL_BIN/vx_h308d2e5-lot" ] && musl_lot=$(wall "$MUSL_BIN/vx_h308d2e5-lot -0 -q -j $JOBS <list >/dev/null")
  xargs_floor=$(wall "xargs -0 -P $JOBS -I{} sh -c 'cd \"\$1\" && exec \"\$0\" >.vx.out 2>.vx.err' $BIN/vx_h308d2e5 {} <list")
  gnu_parallel=$(wall "parallel -0 -j $JOBS --tag 'cd {} && $BIN/vx_h308d2e5' <list >/dev/null")
  repeated_list "$SHORT_LIST" "$WORK/short"
  repeated_list "$LONG_LIST" "$WORK/long"
  short=$(peak_kib short VmHWM)
  long=$(peak_kib long VmHWM)
  short_anon=$(peak_kib short RssAnon)
  long_anon=$(peak_kib long RssAnon)
  [ "$short" -gt 0 ] && [ "$long" -gt 0 ] && [ "$long_anon" -gt 0 ] || die "no peak memory read from /proc"
  # NAMES_FED names, each sent once the last record came: "lot alone" in microseconds.
  local latency
  latency=$(cd "$WORK" && "$WORK/../latency" "$BIN/vx_h308d2e5-lot" "$BIN/vx_h308d2e5" tree/d00000 "$NAMES_FED") ||
    die "the latency run failed"
  {
    echo
    # Outside git (an unpacked source package), the commit the package recorded.
    commit=$(git rev-parse --short HEAD 2>/dev/null ||
      sed -n 's/^set(VX_SOURCE_COMMIT \(.......\).*/\1/p' packaging/source_commit.cmake 2>/dev/null || echo unknown)
    echo "Made by \`bash bench/batch.sh\` ($MODE mode) at commit $commit, $(date -u +%F), -j $JOBS on $(nproc) cores."
    echo "$DIRS directories (a quarter each: pass, ERREUR1, no descriptor, bad format code); median wall time of $RUNS runs."
    echo
    echo "| Batch of $DIRS | Wall (median) | vx_h308d2e5-lot vs it | target |"
    echo "|---|--:|--:|--:|"
    awk -v l="$lot" 'BEGIN { printf "| vx_h308d2e5-lot -0 -q | %.3f s | - | - |\n", l }'
    if [ "$musl_lot" != - ]; then
      awk -v l="$lot" -v m="$musl_lot" 'BEGIN { printf "| vx_h308d2e5-lot -0 -q, musl build (companion and checker) | %.3f s | %.2fx | - |\n", m, m / l }'
    else
      echo "| vx_h308d2e5-lot -0 -q, musl build | not measured: musl-dev is missing | - | - |"
    fi
    awk -v l="$lot" -v x="$xargs_floor" 'BEGIN { printf "| (a) xargs -0 -P, each output captured | %.3f s | %.2fx | <= 1.2x |\n", x, l / x }'
    awk -v l="$lot" -v p="$gnu_parallel" 'BEGIN { printf "| (b) GNU parallel --tag | %.3f s | %.2fx (%.1f times as fast) | >= 2 times as fast |\n", p, l / p, p / l }'
    echo
    echo "| Peak memory (median of 5) | $SHORT_LIST names | $LONG_LIST names | change | target |"
    echo "|---|--:|--:|--:|--:|"
    awk -v s="$short" -v l="$long" 'BEGIN { printf "| vx_h308d2e5-lot -0 -q, VmHWM | %d KiB | %d KiB | %+.1f %% | <= 5 %% |\n", s, l, (l - s) * 100 / s }'
    awk -v s="$short_anon" -v l="$long_anon" 'BEGIN { printf "| vx_h308d2e5-lot -0 -q, RssAnon | %d KiB | %d KiB | %+.1f %% | <= 5 %% |\n", s, l, (l - s) * 100 / s }'
    echo
    echo "| A name fed to its record, -j 1 (median of $NAMES_FED) | the checker alone | latency | over the checker | target |"
    echo "|---|--:|--:|--:|--:|"
    echo "$latency" | awk '{ printf "| vx_h308d2e5-lot -q -j 1, a passing directory | %.3f ms | %.3f ms | %+.3f ms | <= 2 ms |\n", $2 / 1000, $1 / 1000, ($1 - $2) / 1000 }'
  } | tee "$WORK/table.md"
}

main "$@"
