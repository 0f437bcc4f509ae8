#!/usr/bin/env bash
# The hosts' fixture itself: a daemon that cannot start fails the test at
# once, with its log; and whatever way a test ends (a failure, a TERM), the
# namespaces, the daemons in them and the temporary directory are gone.
# Usage: fixture_test.sh
set -euo pipefail
here=$(dirname "$0")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vx_fixture_XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# row NAME STATUS MESSAGE BODY: runs BODY after the fixture is sourced and two
# hosts are up; expects its status and MESSAGE on standard error, then
# nothing of it left.
row() {
  local name=$1 expected=$2 message=$3 body=$4 status=0 tag tmp
  bash -c 'source "$1/hosts.sh"; echo "$mh_tag $mh_tmp" >"$2/made"; mh_make_switch; mh_ssh_keys
      for host in host1 host2; do mh_add_host $host; [ $host = host1 ] || eval "$3"; mh_sshd $host; done
      eval "$4"' sh "$here" "$scratch" "${5:-}" "$body" >"$scratch/out" 2>"$scratch/err" || status=$?
  read -r tag tmp <"$scratch/made"
  [ "$status" -eq "$expected" ] || fail "$name: status $status, not $expected: $(cat "$scratch/err")"
  grep -q -e "$message" "$scratch/err" || fail "$name: no '$message' in: $(cat "$scratch/err")"
  [ -z "$(ip netns list | grep "^vxmh$tag-")" ] || fail "$name: namespaces left: $(ip netns list | grep "^vxmh$tag-")"
  [ ! -e "$tmp" ] || fail "$name: $tmp left"
  ! pgrep -f "$tmp/" >/dev/null || fail "$name: processes left: $(pgrep -a -f "$tmp/")"
  echo "$name: status $status, nothing left"
}

row "an sshd that cannot start" 1 "FAIL: sshd of host2 did not start:" 'true' 'mh_sshd_options="-o NoSuchOption=1"'
row "an sshd that cannot start, in its own words" 1 "Bad configuration option: NoSuchOption" 'true' 'mh_sshd_options="-o NoSuchOption=1"'
row "a failure with two hosts up" 1 "FAIL: planted" 'mh_fail planted'
row "a slurmd that cannot start" 1 "FAIL: the Slurm cluster did not start:" \
  'source "$1/slurm_cluster.sh"; mh_munge; mh_add_host node1; mh_slurmd_options=--no-such-option
   mh_slurm_start node1'
row "a TERM with two hosts up and a session open" 143 "" \
  'mh_in switch ssh -F "$(mh_ssh_config)" host1 sleep 600 & sleep 1; kill -TERM $$; wait'
