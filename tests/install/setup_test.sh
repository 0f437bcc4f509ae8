#!/usr/bin/env bash
# tests/ci/setup.sh run by a user other than root, on a machine that lacks
# what the tests need: it names the Debian packages to install and ends with
# status 1, without calling apt-get. The machine is a PATH that holds only
# `id` and stand-ins for apt-get and apt-cache that note each call; root
# runs the script as nobody (setpriv).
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
touch "$scratch/calls" && chmod 666 "$scratch/calls"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || fail "setpriv (util-linux) is needed to run the script as another user"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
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
