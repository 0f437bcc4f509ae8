#!/usr/bin/env bash
# Replays the whole-run fuzz corpus (tests/fuzz/corpus/check_run_fuzz) on a
# second checker built elsewhere (musl's, which cannot link the fuzz
# harness), against the checker of this machine's build, which the corpus
# replay of the main suite holds to the reference reading: each input's
# descriptor, as a regular file or through a named pipe as its first byte
# says, must give both programs the same standard output, standard error
# and status, byte for byte.
#   bash tests/cross/musl_corpus_runs_test.sh REFERENCE_CHECKER CHECKER
set -euo pipefail
# Absolute: the runs are made in a directory of their own.
reference=$(realpath "${1:?usage: corpus_runs_test.sh REFERENCE_CHECKER CHECKER}")
checker=$(realpath "${2:?usage: corpus_runs_test.sh REFERENCE_CHECKER CHECKER}")
corpus=$(cd "$(dirname "$0")/../fuzz/corpus/check_run_fuzz" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
feeder=

# run PROGRAM AS_PIPE OUT: one run in $work/run, its three results in OUT.*.
run() {
  local program=$1 as_pipe=$2 out=$3 status=0
  rm -f "$work/run/VX_H308D2E1.txt"
  if [ "$as_pipe" = 1 ]; then
    mkfifo "$work/run/VX_H308D2E1.txt"
    # A program that never opens the pipe leaves its writer waiting: bounded.
    timeout 20 cat "$work/descriptor" >"$work/run/VX_H308D2E1.txt" &
    feeder=$!
  else
    cp "$work/descriptor" "$work/run/VX_H308D2E1.txt"
  fi
  (cd "$work/run" && exec env -i timeout --kill-after=5 20 "$program") >"$out.out" 2>"$out.err" </dev/null || status=$?
  if [ -n "$feeder" ]; then
    # The writer ends once the program read or closed the pipe; killed if not.
    kill "$feeder" 2>/dev/null || true
    wait "$feeder" 2>/dev/null || true
    feeder=
  fi
  echo "$status" >"$out.status"
}

mkdir "$work/run"
count=0 differing=0
for input in "$corpus"/*; do
  [ -f "$input" ] && [ -s "$input" ] || continue
  as_pipe=$(( $(od -An -tu1 -N1 "$input") & 1 ))
  tail -c +2 "$input" >"$work/descriptor"
  run "$reference" "$as_pipe" "$work/expected"
  run "$checker" "$as_pipe" "$work/got"
  for part in out err status; do
    if ! cmp -s "$work/expected.$part" "$work/got.$part"; then
      echo "corpus_runs_test: $(basename "$input") (as a pipe: $as_pipe): the $part differs" >&2
      differing=$((differing + 1))
      break
    fi
  done
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "corpus_runs_test: no input in $corpus" >&2; exit 1; }
# Every writer of a pipe was waited for; none may be left.
if pgrep -f -- "$work/" >/dev/null; then
  echo "corpus_runs_test: a process of the runs is left" >&2
  exit 1
fi
echo "corpus_runs_test: $count inputs, $differing differing"
[ "$differing" = 0 ]
