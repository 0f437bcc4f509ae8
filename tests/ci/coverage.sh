#!/usr/bin/env bash
# The coverage stage's measure and gate, after the build and tests of
# `cmake --workflow --preset ci-coverage`: the counters that processes wrote
# apart are merged into the build tree, gcovr measures the program's code
# (a text summary here; the annotated report in build-coverage/coverage/
# index.html) and tests/ci/coverage_gate.py fails on any line or branch of
# it that is neither executed nor marked with its reason.
# The counters are then cleared, so that the next run of the tests counts
# from nothing; the reports stay.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-coverage
out=$build/coverage
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "coverage: no coverage build in $build (cmake --workflow --preset ci-coverage makes it)" >&2
  exit 1
fi

# Each tree written apart mirrors the build tree under runs/apart/<pid>;
# runs/lost/ holds what runs under limits wrote, maybe cut short.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
merge_runs() {
  local runs=() run
  for run in "$out"/runs/apart/*; do
    [ -d "$run$build" ] && runs+=("$run$build")
  done
  [ ${#runs[@]} -gt 0 ] || return 0
  mkdir "$work/sum"
  (cd "$build" && find . -path ./coverage -prune -o -name '*.gcda' -print0 | xargs -0 -r cp --parents -t "$work/sum")
  # A tree that a run of an earlier build wrote (a test run by hand before
  # the last build) does not match the objects: gcov-tool then drops those
  # files' counters, and says so only on its standard error.
  local cut=0
  for run in "${runs[@]}"; do
    # A tree gcov-tool cannot read was being written when its process was
    # killed (a check ended with the companion, or by a test): its counters
    # are lost as a death by a signal loses them, and it is left out.
    if ! gcov-tool merge -o "$work/next" "$work/sum" "$run" 2> "$work/merge.log"; then
      echo "coverage: ${run%"$build"} was cut short as its process was killed: left out ($(head -c 200 "$work/merge.log"))"
      rm -rf "$work/next"
      cut=$((cut + 1))
      continue
    fi
    if grep -q 'mismatch' "$work/merge.log"; then
      echo "coverage: ${run%"$build"} holds counters of another build; clear $out/runs/apart and run the tests again" >&2
      head -n 3 "$work/merge.log" >&2
      return 1
    fi
    rm -rf "$work/sum" && mv "$work/next" "$work/sum"
  done
  cp -r "$work/sum/." "$build/"
  echo "coverage: merged the counters of $((${#runs[@]} - cut)) processes that wrote apart"
}
merge_runs

# Compiler-made branches: those on lines without code of their own
# (--exclude-unreachable-branches); --exclude-throw-branches takes out none,
# as the program is built without exceptions, but keeps the rule when a
# test-side copy is not. Windows' files are measured by tests/ci/windows_coverage.sh.
rm -f "$out/index"*.html
gcovr --root "$root" --object-directory "$build" \
  --filter "$root/(check|text_io|run|storage|failures|json|lot|platform)/" --exclude "$root/platform/windows/" \
  --exclude-directories "$out/runs" --exclude-unreachable-branches --exclude-throw-branches -j 4 \
  --json "$out/coverage.json" --html-details "$out/index.html" --html-title "vx_h308d2e5: coverage" \
  "$build"
status=0
python3 tests/ci/coverage_gate.py --root "$root" --json "$out/coverage.json" \
  --summary "$out/summary.txt" || status=$?
echo "coverage: the annotated report is $out/index.html"

# -delete turns -depth on, under which -prune keeps nothing out (find then
# says so and fails): the reports' tree is left out by its path instead.
find "$build" -name '*.gcda' -not -path "$out/*" -delete
rm -rf "${out:?}/runs/apart/"* "$out/runs/lost/"* "$out/libgcov-errors.log"
exit $status
