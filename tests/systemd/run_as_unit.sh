#!/usr/bin/env bash
# Runs a service's commands as systemd would run them for the unit, inside
# the private mount namespace that exec_start_test.sh starts it in (as
# root): the package's programs in /usr/bin (an overlay), the landing zone
# bound read-only over itself (BindReadOnlyPaths=%f), then each command in
# turn until one fails, as the unit's user and groups (numeric ids) with no
# capability and no new privileges, the unit's umask, systemd's clean
# environment, standard input from the null device, standard output
# appended to the records file (opened here, by root, as systemd opens it)
# and standard error to the journal's stand-in. With a trace file, every
# command runs under strace. Its status is the last command's.
# Usage: run_as_unit.sh PACKAGE_ROOT LANDING RECORDS JOURNAL UID GID GROUPS UMASK TRACE COMMAND_FILE...
# (each COMMAND_FILE holds one command's words, NUL-separated; GROUPS is
# comma-separated, TRACE empty for none)
set -euo pipefail
root=$1 landing=$2 records=$3 journal=$4 uid=$5 gid=$6 groups=$7 mask=$8 trace=$9
shift 9

mount -t overlay overlay -o lowerdir="$root/usr/bin":/usr/bin /usr/bin
mount --bind "$landing" "$landing"
mount -o remount,bind,ro "$landing"

as_unit=(setpriv --reuid="$uid" --regid="$gid" --groups="$groups" --no-new-privs --inh-caps=-all
  --bounding-set=-all -- env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin)
umask "$mask"
for file in "$@"; do
  mapfile -d '' -t words <"$file"
  status=0
  if [ -n "$trace" ]; then
    strace -f -qq -o "$trace.$(basename "$file")" "${as_unit[@]}" "${words[@]}" </dev/null >>"$records" 2>>"$journal" ||
      status=$?
  else
    "${as_unit[@]}" "${words[@]}" </dev/null >>"$records" 2>>"$journal" || status=$?
  fi
  [ $status -eq 0 ] || exit $status
done
