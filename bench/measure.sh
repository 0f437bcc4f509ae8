# Runs and measures one binary in one directory: output checks, callgrind
# instruction counts, peak resident memory, median wall time. Every run gets
# the same empty environment (env -i): glibc's start-up reads each variable,
# so the caller's environment would otherwise count in every figure. Sourced
# by run.sh, which sets WORK (a scratch directory) and EXPECTED (where
# write_expected put each outcome's bytes).

die() {
  echo "bench: $*" >&2
  exit 1
}

# run_in DIR CMD...: runs CMD in DIR with an empty environment, its stdout and
# stderr into $WORK/run.out and $WORK/run.err; prints its exit status. CMD
# names its program by an absolute path: there is no PATH to search.
run_in() {
  local dir=$1
  shift
  local status=0
  (cd "$dir" && exec env -i "$@") >"$WORK/run.out" 2>"$WORK/run.err" </dev/null || status=$?
  echo "$status"
}

# check_run WHAT OUTCOME STATUS: fails loudly unless the last run_in gave
# exactly the stdout, stderr and status expected for OUTCOME.
check_run() {
  local what=$1 outcome=$2 status=$3
  local expected=$EXPECTED/$outcome
  if cmp -s "$WORK/run.out" "$expected.out" && cmp -s "$WORK/run.err" "$expected.err" &&
    [ "$status" = "$(cat "$expected.status")" ]; then
    return 0
  fi
  {
    echo "OUTPUT CHECK FAILED: $what, outcome '$outcome'"
    echo "status: expected $(cat "$expected.status"), got $status"
    show_difference stdout "$expected.out" "$WORK/run.out"
    show_difference stderr "$expected.err" "$WORK/run.err"
  } >&2
  exit 1
}

# show_difference STREAM EXPECTED GOT: both as bytes, when they differ.
show_difference() {
  local stream=$1 expected=$2 got=$3
  cmp -s "$expected" "$got" && return 0
  echo "$stream expected:"
  od -c "$expected" | head -20 || true
  echo "$stream got:"
  od -c "$got" | head -20 || true
}

# checked_run WHAT BINARY DIR OUTCOME: one plain run, checked.
checked_run() {
  local what=$1 binary=$2 dir=$3 outcome=$4
  check_run "$what" "$outcome" "$(run_in "$dir" "$binary")"
}

# instructions WHAT BINARY DIR OUTCOME: instructions of one run under
# callgrind. Valgrind's own lines go to a log file, so that the run's stderr
# can be checked byte for byte as well.
instructions() {
  local what=$1 binary=$2 dir=$3 outcome=$4
  local log=$WORK/callgrind.log status
  status=$(run_in "$dir" "$VALGRIND" --tool=callgrind --callgrind-out-file=/dev/null \
    --log-file="$log" "$binary")
  check_run "$what under callgrind" "$outcome" "$status"
  local count
  count=$(awk '/Collected :/ { print $NF }' "$log")
  [ -n "$count" ] || die "no 'Collected :' line from callgrind for $what"
  echo "$count"
}

# median_of: the median of the numbers on stdin, one a line.
median_of() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Peak memory is measured with the address space laid out without
# randomisation: with it, where the kernel's windows of read-ahead code pages
# fall moves a static program's peak by up to 150 KiB from run to run, for the
# program and the C programs alike, far more than the differences measured.
# The setting passes to the measured program through /usr/bin/time.
NO_ASLR=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  NO_ASLR=(setarch "$(uname -m)" -R)
fi

# peak_rss WHAT DIR OUTCOME RUNS CMD...: median over RUNS checked runs of CMD
# of the maximum resident set size in KiB, from /usr/bin/time -v.
peak_rss() {
  local what=$1 dir=$2 outcome=$3 runs=$4
  shift 4
  local report=$WORK/time.txt status i
  for ((i = 0; i < runs; i++)); do
    status=$(run_in "$dir" "${NO_ASLR[@]}" /usr/bin/time -v -o "$report" "$@")
    check_run "$what under /usr/bin/time" "$outcome" "$status"
    awk -F': ' '/Maximum resident set size/ { print $2 }' "$report"
  done | median_of
}

# median_wall DIR WARMUP RUNS CMD...: median wall time in seconds from
# hyperfine, without a shell, failures of the command allowed (their output is
# checked elsewhere).
median_wall() {
  local dir=$1 warmup=$2 runs=$3
  shift 3
  hyperfine_median "$dir" -N --warmup "$warmup" --runs "$runs" "$(printf '%q ' "$@")"
}

# shell_wall DIR WARMUP RUNS LINE: the same for a bash command line, the
# start of the shell taken off as hyperfine does.
shell_wall() {
  local dir=$1 warmup=$2 runs=$3 line=$4
  hyperfine_median "$dir" --shell=/bin/bash --warmup "$warmup" --runs "$runs" "$line"
}

# hyperfine_median DIR ARGS...: hyperfine in DIR under the empty
# environment; the median of its one command.
hyperfine_median() {
  local dir=$1
  shift
  local json=$WORK/hyperfine.json
  if ! (cd "$dir" && exec env -i "$HYPERFINE" -i --style=basic --export-json "$json" "$@") \
    >"$WORK/hyperfine.log" 2>&1 </dev/null; then
    cat "$WORK/hyperfine.log" >&2
    die "hyperfine failed on ${*: -1}"
  fi
  awk '/"median":/ { gsub(/[",]/, ""); print $2; exit }' "$json"
}
