#!/usr/bin/env bash
# The guide's GNU parallel recipe over ssh on three hosts, each with its own
# sshd, data and install; the merged records compared byte for byte with one
# local run over the same names. A row makes one host fail: down before the
# start, its sshd killed mid-batch, or no companion on its PATH; each is run
# as the recipe stands (--retries 3) and without --retries.
# Usage: parallel_ssh_test.sh ROW PACKAGE_DIR SOURCE_DIR VERSION
#   ROW: merged | sshloginfile | host_down | sshd_killed | no_companion, the
#   last three with -retries or -no_retries; no_companion-retries_0
source "$(dirname "$0")/hosts.sh"
source "$(dirname "$0")/data.sh"
row=$1
tgz=$2/vx_h308d2e5-$4-Linux.tar.gz
source_dir=$3
[ -f "$tgz" ] || mh_fail "no package $tgz"
command -v parallel >/dev/null || mh_fail "no GNU parallel: bash tests/ci/setup.sh installs it"
[ -x /usr/sbin/sshd ] || mh_fail "no OpenSSH server: bash tests/ci/setup.sh installs openssh-server"
failing=${row%-*}
count=36

mh_make_switch
mh_ssh_keys
mh_make_data "$mh_data" "$source_dir/examples/VX_H308D2E1.txt" $count
mh_unpack "$tgz" "$mh_prefix"
for host in host1 host2 host3; do
  mh_add_host "$host"
  if [ "$failing.$host" = no_companion.host2 ]; then
    mh_host_copy "$host"
  else
    mh_host_copy "$host" "$tgz"
  fi
  # That host's checker a stand-in that waits: its checks wait until the
  # host is cut off, so the batch is surely in the middle then. (A named
  # pipe as the descriptor no longer makes a check wait: the companion
  # refuses it as SPECIAL_FILE.)
  if [ "$failing.$host" = sshd_killed.host2 ]; then
    printf '#!/bin/sh\nsleep 300\n' >"$mh_tmp/$host/prefix/bin/vx_h308d2e5"
  fi
  mh_sshd "$host"
done
[ "$failing" != host_down ] || ip -n "${mh_ns[host2]}" link set eth0 down

# host2's sshd processes (listener and sessions) killed once a check runs
# there; again until none is found, since a connection that the listener took
# just before its end forks a session of its own.
kill_sshd() {
  local pass pid found
  for pass in $(seq 40); do
    found=
    for pid in $(ip netns pids "${mh_ns[host2]}"); do
      [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = sshd ] || continue
      kill -KILL "$pid" 2>/dev/null || true
      found=1
    done
    [ -n "$found" ] || return 0
    sleep 0.05
  done
}
kill_sshd_when_busy() {
  local i pid
  for i in $(seq 600); do
    for pid in $(ip netns pids "${mh_ns[host2]}"); do
      [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = vx_h308d2e5 ] || continue
      echo killed >"$mh_tmp/sshd_killed"
      kill_sshd
      return 0
    done
    sleep 0.05
  done
}
killer=
if [ "$failing" = sshd_killed ]; then
  kill_sshd_when_busy &
  killer=$!
fi

recipe=$(mh_recipe "$source_dir" parallel_ssh)
[ -n "$recipe" ] || mh_fail "no recipe parallel_ssh in the documents"
case $row in
  sshloginfile) printf '%s\n' host1 host2 host3 >"$mh_work/hosts"
    recipe=${recipe/-S host1,host2,host3/--sshloginfile hosts} ;;
  *-no_retries) recipe=${recipe/ --retries 3/} ;;
  *-retries_0) recipe=${recipe/ --retries 3/ --retries 0} ;;
esac
printf '%s\n' "$recipe" >"$mh_tmp/recipe.sh"
status=0
# The client's home is the run's own: parallel keeps what it learns of each
# host there (~/.parallel), which must not carry over from run to run.
mkdir -m 700 "$mh_tmp/client_home"
(cd "$mh_work" && HOME=$mh_tmp/client_home PARALLEL_SSH="ssh -F $(mh_ssh_config)" timeout 300 \
    ip netns exec "$mh_switch" bash "$mh_tmp/recipe.sh" >"$mh_tmp/out" 2>"$mh_tmp/err") || status=$?
[ $status -eq 0 ] || mh_fail "recipe ended with status $status:"$'\n'"$(cat "$mh_tmp/out" "$mh_tmp/err")"
[ -z "$killer" ] || wait "$killer"
[ "$failing" != sshd_killed ] || [ -f "$mh_tmp/sshd_killed" ] || mh_fail "no check ever ran on host2:"$'\n'"$(cat "$mh_work/jobs.log" "$mh_tmp/out" "$mh_tmp/err")"

(cd "$mh_work" && "$mh_prefix/bin/vx_h308d2e5-lot" -0 -q <list >"$mh_tmp/local.tsv") || true
[ "$(wc -l <"$mh_tmp/local.tsv")" -eq $count ] || mh_fail "local run: $(cat "$mh_tmp/local.tsv")"

# The jobs that failed in the end, by their number, and the names that the
# recipe's check says are not checked: each in the block of ten of a failed
# job (what a job wrote before it died is kept), and every record but theirs
# the local run's, byte for byte.
failed_jobs=$(awk -F '\t' 'NR > 1 && $7 != 0 { print $1 }' "$mh_work/jobs.log")
jobs_failed=$(echo "$failed_jobs" | grep -c . || true)
not_checked=$(sed -n 's/^not checked: //p' "$mh_tmp/out")
failed_names=$(for job in $failed_jobs; do sed -n "$(((job - 1) * 10 + 1)),$((job * 10))p" "$mh_tmp/local.tsv"; done |
  cut -f1)
outside=$(grep -a -v -x -F -f <(echo "$failed_names") <<<"$not_checked" || true)
# With --retries 0, parallel 20221122 stops sending jobs after the first that
# fails, says nothing, and keeps no line of those never sent: the check alone
# tells which names were not checked.
[ "$row" = no_companion-retries_0 ] || [ -z "$not_checked" ] || [ -z "$outside" ] ||
  mh_fail "not checked, yet in no failed job: $outside"
awk -F '\t' 'FILENAME == ARGV[1] { skip[$0] = 1; next } !($1 in skip)' <(printf '%s' "$not_checked") \
  "$mh_tmp/local.tsv" >"$mh_tmp/expected.tsv"
cmp -s "$mh_tmp/expected.tsv" "$mh_work/results.tsv" ||
  mh_fail "records differ from the local run's"$'\n'"$(diff -a "$mh_tmp/expected.tsv" "$mh_work/results.tsv")"
lines=$(awk -F '\t' 'NR > 1 && $7 != 0 { print "job", $1, "on", $2, "exit", $7 }' "$mh_work/jobs.log")
mh_expect "recipe's output" \
  "jobs failed: $jobs_failed${lines:+$'\n'$lines}${not_checked:+$'\n'$(sed 's/^/not checked: /' <<<"$not_checked")}" \
  "$(cat "$mh_tmp/out")"

# What each row shows the user: jobs failed, with which status, and the
# message on standard error.
expect_row() {
  local jobs=$1 exits=$2 message=$3
  [ "$jobs" = any ] || [ "$jobs_failed" -eq "$jobs" ] || mh_fail "$jobs_failed jobs failed, not $jobs:"$'\n'"$lines"
  [ "$jobs" = 0 ] || [ -z "$(awk -F '\t' -v e="$exits" 'NR > 1 && $7 != 0 && ($2 != "host2" || $7 != e)' \
    "$mh_work/jobs.log")" ] || mh_fail "jobs that failed otherwise than on host2 with $exits:"$'\n'"$lines"
  [ "$jobs" = 0 ] || [ "$jobs_failed" -ge 1 ] || mh_fail "no job failed"
  [ "$jobs" != 0 ] || [ -z "$not_checked" ] || mh_fail "not checked:"$'\n'"$not_checked"
  [ "$jobs" = 0 ] || [ -n "$not_checked" ] || mh_fail "a job failed, yet every name has its record"
  if [ -z "$message" ]; then
    mh_expect "standard error" "" "$(cat "$mh_tmp/err")"
  else
    grep -q -e "$message" "$mh_tmp/err" || mh_fail "no '$message' on standard error:"$'\n'"$(cat "$mh_tmp/err")"
  fi
}
cpus_warning='parallel: Warning: Could not figure out number of cpus on host2 (). Using 1.'
case $row in
  merged | sshloginfile) expect_row 0 0 "" ;;
  host_down-retries) expect_row 0 0 "$cpus_warning" ;;
  host_down-no_retries) expect_row 1 255 "ssh: connect to host ${mh_address[host2]} port 22: No route to host" ;;
  sshd_killed-retries) expect_row 0 0 "" ;;
  sshd_killed-no_retries) expect_row any 255 "Connection to ${mh_address[host2]} closed by remote host." ;;
  no_companion-retries) expect_row 0 0 "" ;;
  no_companion-no_retries) expect_row any 127 "vx_h308d2e5-lot: command not found" ;;
  no_companion-retries_0) [ -n "$not_checked" ] || mh_fail "every name has its record" ;;
  *) mh_fail "no row $row" ;;
esac
# Cut off from its client, the companion on host2 is ended by parallel's
# remote wrapper (a TERM to its process group), and it ends its checks: within
# seconds nothing of the batch runs there.
host2_batch() {
  for pid in $(ip netns pids "${mh_ns[host2]}"); do cat "/proc/$pid/comm" 2>/dev/null; done | grep '^vx_h308d2e5' || true
}
if [ "$failing" = sshd_killed ]; then
  for i in $(seq 100); do
    [ -n "$(host2_batch)" ] || break
    sleep 0.1
  done
  [ -z "$(host2_batch)" ] || mh_fail "still running on host2: $(host2_batch)"
fi
echo "row $row: $jobs_failed jobs failed, $(grep -c . <<<"$not_checked" || true) names not checked"
cat "$mh_tmp/err"
