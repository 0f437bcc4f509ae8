#!/usr/bin/env bash
# lintian finds no error and no warning in the Debian package, its pedantic
# checks included. Skipped (77) where lintian is not installed
# (tests/ci/setup.sh installs it).
# Usage: lintian_test.sh PACKAGE_DIR
source "$(dirname "$0")/checks.sh"
packages=$1

command -v lintian >/dev/null || { echo "lintian not installed: skipped"; exit 77; }
debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one .deb in $packages: ${debs[*]}"

# lintian warns that it runs as root, as CI does; its findings go to stdout.
status=0
lintian --fail-on none --tag-display-limit 0 --info --pedantic "${debs[0]}" >"$scratch/findings" 2>"$scratch/stderr" || status=$?
grep -v '^running with root privileges is not recommended!$' "$scratch/stderr" >&2 || true
cat "$scratch/findings"
[ $status -eq 0 ] || fail "lintian could not check the package (status $status)"
if grep -E '^[EW]: ' "$scratch/findings" >/dev/null; then
  fail "lintian reports errors or warnings"
fi
echo "lintian: no error, no warning"
