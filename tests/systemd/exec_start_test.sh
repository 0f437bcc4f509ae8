#!/usr/bin/env bash
# The service's commands, as the installed vx_h308d2e5-lot@.service gives
# them, run as the unit runs them (run_as_unit.sh): its user by numeric ids
# in a group that one uploader shares, the landing zone read-only, the
# records appended to the state file. Over a small landing zone of honest,
# refused and unreadable data sets, with a name that looks like an option,
# a name holding a line feed, an upload of the unit's own user, a link and
# a stray file: the records of two runs, one after the other in the state
# file (in the landing zone's own order, which find keeps); the unit's
# statuses; nothing written in the landing zone, which the unit's
# user cannot write even where it owns a directory; the planted program
# never run; only the system calls that the unit's filter allows, no
# socket and no writable executable memory; no process, mount or file left.
# Needs root (77 otherwise, with the reason).
# Usage: exec_start_test.sh PACKAGE_DIR SOURCE_DIR
source "$(dirname "$0")/../install/checks.sh"
packages=$1
source_dir=$2
here=$(cd "$(dirname "$0")" && pwd)

[ "$(id -u)" -eq 0 ] || { echo "needs root (a mount namespace, other users' ids): skipped"; exit 77; }
debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one .deb in $packages: ${debs[*]}"
root=$scratch/root
dpkg-deb -x "${debs[0]}" "$root"
service=$root/lib/systemd/system/vx_h308d2e5-lot@.service
chmod 755 "$scratch"

# setting NAME: the one value of a setting of the service (the last given).
setting() {
  local value
  value=$(sed -n "s/^$1=//p" "$service" | tail -n 1)
  [ -n "$value" ] || fail "the service has no $1="
  printf '%s' "$value"
}
expect_same "the landing zone's view" "%f" "$(setting BindReadOnlyPaths)"
expect_same "the state directory" "vx_h308d2e5-lot" "$(setting StateDirectory)"
expect_same "the runtime directory" "vx_h308d2e5-lot/%i" "$(setting RuntimeDirectory)"

# Ids that no user or group of this machine has: the unit's user (its own
# group and the uploaders' shared one) and three uploaders.
free_id() {
  local id=$1
  while getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; do id=$((id + 1)); done
  echo "$id"
}
unit_uid=$(free_id 47100)
shared_gid=$(free_id $((unit_uid + 1)))
alice=$(free_id $((shared_gid + 1)))
bob=$(free_id $((alice + 1)))
dave=$(free_id $((bob + 1)))

landing=$scratch/landing
marks=$scratch/marks
mkdir -m 755 "$landing"
# Where the planted program, were it run as the unit, would leave its mark.
install -d -m 700 -o "$unit_uid" -g "$unit_uid" "$marks"
descriptor=$source_dir/examples/VX_H308D2E1.txt
# upload NAME OWNER GROUP MODE [DESCRIPTOR_TEXT]: a data set in the landing
# zone, the sample's descriptor unless a text is given.
upload() {
  local dir=$landing/$1
  mkdir "$dir"
  if [ $# -ge 5 ]; then printf '%s' "$5" >"$dir/VX_H308D2E1.txt"; else cp "$descriptor" "$dir/"; fi
  chown -R "$2:$3" "$dir"
  chmod "$4" "$dir"
  chmod "$(printf '%o' $((8#$4 & 8#666)))" "$dir/VX_H308D2E1.txt"
}
upload alice "$alice" "$alice" 755
upload bob-group "$bob" "$shared_gid" 750
upload carol-refused "$alice" "$alice" 755 $'garbage\n'
upload own-upload "$unit_uid" "$unit_uid" 755
upload $'new\nline' "$alice" "$alice" 755
upload --checker=make "$alice" "$alice" 755
printf '#!/bin/sh\ntouch %s/planted_program_ran\n' "$marks" >"$landing/--checker=make/make"
chmod 755 "$landing/--checker=make/make"
ln -s alice "$landing/link-to-alice"
echo stray >"$landing/stray.txt"

# The specifiers the unit uses, with this test's directories for systemd's.
instance=$(systemd-escape --path "$landing")
landing_f=$(systemd-escape --unescape --path "$instance")
expect_same "%f of the instance" "$landing" "$landing_f"
run_root=$scratch/run
state_root=$scratch/state
expand() {
  local word=$1
  [[ $word != *[\"\'\\\$]* ]] || fail "quoting in the unit's command, which this test does not read: $word"
  word=${word//%f/$landing_f}
  word=${word//%i/$instance}
  word=${word//%t/$run_root}
  word=${word//%S/$state_root}
  [[ $word != *%* ]] || fail "a specifier this test does not know: $1"
  printf '%s' "$word"
}
# command_file SETTING: the setting's command, one word after another.
command_file() {
  local word
  : >"$scratch/$1"
  for word in $(setting "$1"); do printf '%s\0' "$(expand "$word")" >>"$scratch/$1"; done
  echo "$scratch/$1"
}
pre=$(command_file ExecStartPre)
start=$(command_file ExecStart)
output=$(setting StandardOutput)
[[ $output == append:* ]] || fail "standard output not appended to a file: $output"
records=$(expand "${output#append:}")
expect_same "the records file" "$state_root/vx_h308d2e5-lot/$instance.tsv" "$records"
umask_value=$(setting UMask)

# What systemd makes before it starts the unit: the runtime and state
# directories, owned by the unit's user.
install -d -m 755 "$run_root" "$state_root"
install -d -m 755 -o "$unit_uid" -g "$unit_uid" "$run_root/vx_h308d2e5-lot" "$run_root/vx_h308d2e5-lot/$instance"
install -d -m "$(setting StateDirectoryMode)" -o "$unit_uid" -g "$unit_uid" "$state_root/vx_h308d2e5-lot"

view_of_landing() { (cd "$landing" && find . -printf '%p %y %m %U %G %s %T@\n' | LC_ALL=C sort); }
before=$(view_of_landing)

# run_unit TRACE COMMAND_FILE...: the unit's run, its status echoed.
run_unit() {
  local status=0
  unshare -m --propagation private -- bash "$here/run_as_unit.sh" "$root" "$landing" "$records" "$scratch/journal" \
    "$unit_uid" "$unit_uid" "$unit_uid,$shared_gid" "$umask_value" "$@" || status=$?
  echo $status
}

pass=$'\tpass\tOK\treleve_2026_03.dat'
first_records="$landing/--checker=make$pass
$landing/alice$pass
$landing/bob-group$pass
$landing/own-upload$pass
$landing/carol-refused"$'\treject\tERREUR1\tERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU'"
$landing/new\\nline$pass"
expect_same "status of the first run (a refusal, which the unit counts a success)" 1 "$(run_unit "" "$pre" "$start")"
expect_same "records of the first run" "$(LC_ALL=C sort <<<"$first_records")" "$(LC_ALL=C sort "$records")"
first_file=$(cat "$records")

# A second run, traced, with an upload that the unit's user may not read.
# A sanitized build, which no package ships, is not traced: its leak
# check cannot run under a tracer.
sanitized=
grep -q __asan_init "$root/usr/bin/vx_h308d2e5-lot" && sanitized=yes
upload dave-private "$dave" "$dave" 700
before=$(view_of_landing)
trace=
[ -n "$sanitized" ] || trace=$scratch/trace
expect_same "status of the second run (a data set it could not check)" 2 "$(run_unit "$trace" "$pre" "$start")"
second_records="$first_records
$landing/dave-private"$'\tfailure\tCANNOT_ENTER\tpermission refusee'
expect_same "the first run's records, kept" "$first_file" "$(head -n 6 "$records")"
expect_same "records of the second run, appended" "$(LC_ALL=C sort <<<"$second_records")" \
  "$(tail -n +7 "$records" | LC_ALL=C sort)"
expect_same "journal (standard error of the commands)" "" "$(cat "$scratch/journal")"
expect_same "the landing zone after the runs" "$before" "$(view_of_landing)"
[ ! -e "$marks/planted_program_ran" ] || fail "the program planted in the landing zone ran"

# The unit's user cannot write even in an upload of its own.
printf '%s\0' touch "$landing/own-upload/written_by_the_unit" >"$scratch/probe"
expect_same "status of a write into the landing zone" 1 \
  "$(run_unit "" "$scratch/probe" 2>/dev/null)"
grep -q 'Read-only file system' "$scratch/journal" || fail "the write was not refused by the read-only view: $(cat "$scratch/journal")"
[ ! -e "$landing/own-upload/written_by_the_unit" ] || fail "the unit's user wrote in the landing zone"

# A landing zone that the unit's user cannot list fails the listing, a
# command before the main one, which fails the unit whatever its status
# (SuccessExitStatus= is for the main process alone).
chmod 700 "$landing"
expect_same "status of the listing of an unreadable landing zone" 1 "$(run_unit "" "$pre")"
chmod 755 "$landing"
grep -qF "find: '$landing': Permission denied" "$scratch/journal" ||
  fail "find did not say why: $(cat "$scratch/journal")"

# syscalls_of GROUP: the system calls of a filter group, its groups expanded.
syscalls_of() {
  local entry
  for entry in $(systemd-analyze syscall-filter "$1" | grep -v -e '^@' -e '^ *#'); do
    if [[ $entry == @* ]]; then syscalls_of "$entry"; else echo "$entry"; fi
  done
}
# The calls of the traced commands from their own start: a command's
# process first runs setpriv and env, which systemd's own start replaces.
traced_calls() {
  local file words
  for file in "$trace".*; do
    mapfile -d '' -t words <"$scratch/${file#"$trace."}"
    awk -v program="execve(\"${words[0]}\"" '
      NR == 1 { main = $1 }
      $1 != main || started { print; next }
      index($0, program) && / = 0$/ { started = 1 }' "$file"
  done
}
if [ -n "$sanitized" ]; then
  echo "sanitized programs, which no package ships: their system calls not traced nor compared with the filter"
else
  traced_calls >"$scratch/calls"
  [ -s "$scratch/calls" ] || fail "no traced call"
  allowed=$(syscalls_of @system-service | LC_ALL=C sort -u)
  denied=$( (syscalls_of @privileged; syscalls_of @resources) | LC_ALL=C sort -u)
  used=$(sed -n 's/^[0-9]* *\([a-z0-9_]*\)(.*/\1/p' "$scratch/calls" | LC_ALL=C sort -u)
  outside=$(LC_ALL=C comm -23 <(echo "$used") <(echo "$allowed"))
  refused=$(LC_ALL=C comm -12 <(echo "$used") <(echo "$denied"))
  expect_same "calls outside @system-service" "" "$outside"
  expect_same "calls of @privileged or @resources" "" "$refused"
  ! grep -E '^[0-9]+ +socket(pair)?\(' "$scratch/calls" || fail "a socket, which RestrictAddressFamilies=none refuses"
  ! grep -E 'PROT_WRITE\|PROT_EXEC|PROT_EXEC\|PROT_WRITE|PROT_READ\|PROT_WRITE\|PROT_EXEC' "$scratch/calls" ||
    fail "writable executable memory, which MemoryDenyWriteExecute= refuses"
  echo "system calls of the run, all within the unit's filter:" $used
fi

# Nothing left behind: no process of the unit's user, no mount of the test.
left=$(ps -e -o uid=,pid=,args= | awk -v uid="$unit_uid" '$1 == uid') || true
expect_same "processes of the unit's user left" "" "$left"
expect_same "mounts left" "" "$(findmnt -rn -o TARGET | grep -F "$scratch" || true)"
echo "the unit's commands as expected: $(wc -l <"$records") records over two runs"
