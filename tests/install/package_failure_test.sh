#!/usr/bin/env bash
# A package that cannot be made fails loudly and leaves nothing behind: cpack
# ends non-zero with a message that names the step or the missing program
# and its Debian package, and neither the package nor a checksum stays in
# the output directory, not even the checksum of an earlier package.
# Cases: the making fails halfway (gzip fails once cpack has written the
# .tar.gz), and a program the package needs is gone since cmake ran.
# Usage: package_failure_test.sh BUILD_DIR VERSION
source "$(dirname "$0")/checks.sh"
build=$1
version=$2
package=vx_h308d2e5-$version-Linux.tar.gz

stubs=$scratch/stubs
mkdir "$stubs"
printf '#!/bin/sh\necho "gzip: no space left" >&2\nexit 3\n' >"$stubs/gzip"
chmod 755 "$stubs/gzip"

# case NAME EXPECTED_MESSAGE COMMAND...
case_of() {
  local name=$1 message=$2 out=$scratch/$1
  shift 2
  mkdir "$out"
  echo stale >"$out/$package"
  echo "0000  $package" >"$out/$package.sha256"
  local status=0
  (cd "$build" && "$@" -G TGZ -B "$out") >"$out.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "$name: cpack ended with status 0:"$'\n'"$(cat "$out.log")"
  grep -qF -- "$message" <<<"$(tr -s ' \n' ' ' <"$out.log")" || fail "$name: no \"$message\" in:"$'\n'"$(cat "$out.log")"
  local left
  left=$(find "$out" -maxdepth 1 -type f -name "$package*" -printf '%f\n')
  expect_same "$name: package files left" "" "$left"
  echo "$name: refused as expected"
}
case_of "a step that fails" "$package not made: tar -xzf" env PATH="$stubs:$PATH" cpack
case_of "a program gone since cmake ran" 'The TGZ package needs tar (Debian package "tar")' \
  cpack -D "CPACK_VX_TOOLS=TGZ|tar|tar|$scratch/no-such-tar"
