#!/usr/bin/env bash
# tests/ci/setup.sh run by a user other than root, on a machine that lacks
# what the tests need: it names the Debian packages to install and ends with
# status 1, without calling apt-get. The machine is a PATH that holds only
# `id` and stand-ins for apt-get and apt-cache that note each call; root
# runs the script as nobody (setpriv). Then, as root only, the script's own
# install with stand-ins: the policy file it plants is gone on every way out.
# Usage: setup_test.sh SOURCE_DIR
source "$(dirname "$0")/checks.sh"
source_dir=$1

bin=$scratch/bin
mkdir "$bin"
ln -s "$(command -v id)" "$bin/id"
for tool in apt-get apt-cache; do
  printf '#!%s\necho "%s $*" >>"%s/calls"\nexit 1\n' "$BASH" "$tool" "$scratch" >"$bin/$tool"
  chmod 755 "$bin/$tool"
done
chmod 755 "$scratch"
# The calls' file belongs to whoever runs the script; nobody else may write it.
touch "$scratch/calls" && chmod 644 "$scratch/calls"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || fail "setpriv (util-linux) is needed to run the script as another user"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  chown nobody:nogroup "$scratch/calls"
fi
status=0
# A copy, which nobody can read wherever the checkout lies (a root's home).
cp "$source_dir/tests/ci/setup.sh" "$scratch/setup.sh" && chmod 644 "$scratch/setup.sh"
"${as_user[@]}" env -i PATH="$bin" HOME=/nonexistent "$BASH" "$scratch/setup.sh" \
  >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
expect_same "status of setup.sh without root" 1 "$status"
expect_same "standard output" "" "$(cat "$scratch/out")"
listed=$(sed -n 's/^setup.sh: missing Debian packages: //p' "$scratch/err")
for package in cmake g++ mandoc lintian zip unzip git; do
  [[ " $listed " == *" $package "* ]] || fail "setup.sh does not name $package:"$'\n'"$(cat "$scratch/err")"
done
grep -q "sudo apt-get install" "$scratch/err" || fail "setup.sh does not say how to install them: $(cat "$scratch/err")"
! grep -q '^apt-get' "$scratch/calls" || fail "setup.sh called apt-get: $(cat "$scratch/calls")"
echo "setup.sh without root: $(head -n 1 "$scratch/err")"

# As root, in a mount namespace whose /usr/sbin is an empty tmpfs (so the
# machine's own policy and services are out of reach): the policy that keeps
# services from starting is there while apt-get installs, and gone after a
# failed install and after an interrupted one, as after a good one.
if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh as root: not run (the policy file's removal needs root)"
  exit 0
fi
root_bin=$scratch/root_bin
mkdir "$root_bin"
for tool in id rm chmod sleep cat; do ln -s "$(command -v "$tool")" "$root_bin/$tool"; done
# apt-get install: notes whether the policy is there, then ends as $1 says
# (fail, or wait to be interrupted); every other call succeeds.
cat >"$root_bin/apt-get" <<STUB
#!$BASH
[ "\$1" = install ] || exit 0
[ -x /usr/sbin/policy-rc.d ] && echo "policy during install" >>"$scratch/root_calls"
case \$(cat "$scratch/install_ends") in
  fail) exit 100 ;;
  wait) sleep 30 ;;
esac
exit 0
STUB
printf '#!%s\nexit 1\n' "$BASH" >"$root_bin/apt-cache"
# Every unit is enabled when asked; a disable is noted.
printf '#!%s\n[ "$1" = disable ] && echo "$*" >>"%s/root_calls"\nexit 0\n' "$BASH" "$scratch" >"$root_bin/systemctl"
chmod 755 "$root_bin/apt-get" "$root_bin/apt-cache" "$root_bin/systemctl"
for ending in succeed fail wait; do
  echo "$ending" >"$scratch/install_ends"
  : >"$scratch/root_calls"
  # The interrupted run gets SIGTERM while apt-get waits.
  unshare --mount --propagation private "$BASH" -c '
    mount -t tmpfs none /usr/sbin || exit 9
    env -i PATH="$1" HOME=/nonexistent "$BASH" "$2" >/dev/null 2>&1 </dev/null &
    setup=$!
    if [ "$3" = wait ]; then
      for _ in $(seq 50); do grep -q policy "$4" && break; sleep 0.1; done
      kill -TERM "$setup"
    fi
    wait "$setup"
    echo "status $?"
    ls -A /usr/sbin' sh "$root_bin" "$scratch/setup.sh" "$ending" "$scratch/root_calls" >"$scratch/root_out" 2>&1 ||
    fail "the namespace for $ending: $(cat "$scratch/root_out")"
  case $ending in
    succeed) expected_status=0 ;;
    fail) expected_status=100 ;;
    wait) expected_status=143 ;;
  esac
  expect_same "setup.sh as root, install that ends: $ending" "status $expected_status" "$(cat "$scratch/root_out")"
  disabled=
  [ "$ending" != succeed ] || disabled=$'\n'"disable --quiet ssh.service"$'\n'"disable --quiet ssh.socket"$'\n'"disable --quiet munge.service"$'\n'"disable --quiet slurmctld.service"$'\n'"disable --quiet slurmd.service"
  expect_same "the policy while apt-get installs, then the services disabled ($ending)" \
    "policy during install$disabled" "$(cat "$scratch/root_calls")"
done
echo "setup.sh as root: the policy is removed after a good, a failed and an interrupted install; the services installed are disabled"
