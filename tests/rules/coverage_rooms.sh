#!/usr/bin/env bash
# Every room the build makes is measured by the coverage stage and held by
# its gate: named in the gate's rooms and in the measure's filter, so that a
# new room cannot go unmeasured. Arguments: the source tree, then the rooms.
set -euo pipefail
root=$1
shift
held=$(python3 "$root/tests/ci/coverage_gate.py" --list-rooms)
filter=$(sed -n 's|.*--filter "$root/(\([a-z_|]*\))/".*|\1|p' "$root/tests/ci/coverage.sh" | tr '|' ' ')
[ -n "$filter" ] || { echo "no room filter found in tests/ci/coverage.sh" >&2; exit 1; }
status=0
for room in "$@"; do
  grep -qx -- "$room" <<<"$held" || { echo "room $room is not held by tests/ci/coverage_gate.py" >&2; status=1; }
  [[ " $filter " == *" $room "* ]] || { echo "room $room is not measured by tests/ci/coverage.sh" >&2; status=1; }
done
exit $status
