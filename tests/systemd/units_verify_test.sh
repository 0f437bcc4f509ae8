#!/usr/bin/env bash
# systemd's own checks of the units that the Debian package installs, taken
# from the package: `systemd-analyze verify` on an instance of the service
# and of the timer, with the package's programs and manual pages in
# /usr/bin and /usr/share/man as installed (overlays in a private mount
# namespace, which the host never sees); the offline security review of
# the service, whose exposure stays within the bound below; and the
# package's sysusers.d and tmpfiles.d files applied, by the names its
# postinst gives, to a scratch root: the user and the state directory.
# Needs root (77 otherwise, with the reason).
# Usage: units_verify_test.sh PACKAGE_DIR
source "$(dirname "$0")/../install/checks.sh"
packages=$1

[ "$(id -u)" -eq 0 ] || { echo "needs root (a mount namespace): skipped"; exit 77; }
debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one .deb in $packages: ${debs[*]}"
root=$scratch/root
dpkg-deb -x "${debs[0]}" "$root"
units=$root/lib/systemd/system
for unit in vx_h308d2e5-lot@.service vx_h308d2e5-lot@.timer; do
  [ -f "$units/$unit" ] || fail "the package has no $unit in /lib/systemd/system"
done

# An instance for a landing zone whose name needs escaping.
instance=$(systemd-escape --path "/srv/landing zone/uploads-2027")
mkdir "$scratch/units"
for kind in service timer; do
  ln -s "$units/vx_h308d2e5-lot@.$kind" "$scratch/units/vx_h308d2e5-lot@$instance.$kind"
done

# in_package_view COMMAND...: runs it with the package's programs and pages
# where the package installs them.
in_package_view() {
  unshare -m --propagation private -- bash -c '
    set -e
    root=$1; shift
    mount -t overlay overlay -o lowerdir="$root/usr/bin":/usr/bin /usr/bin
    mount -t overlay overlay -o lowerdir="$root/usr/share/man":/usr/share/man /usr/share/man
    exec "$@"' in_package_view "$root" "$@"
}

status=0
in_package_view systemd-analyze verify "$scratch/units/vx_h308d2e5-lot@$instance.service" \
  "$scratch/units/vx_h308d2e5-lot@$instance.timer" >"$scratch/verify" 2>&1 || status=$?
cat "$scratch/verify"
[ $status -eq 0 ] || fail "systemd-analyze verify: status $status"
[ ! -s "$scratch/verify" ] || fail "systemd-analyze verify reports on the units"
echo "systemd-analyze verify: no finding on vx_h308d2e5-lot@$instance.service and .timer"

# The review of the unit file's settings alone: without systemd as PID 1
# nothing of a running unit can be looked at. The threshold counts tenths:
# 0.4 today, the bound, so that giving up any of the sandbox's settings
# (PrivateNetwork=, User=, ProtectSystem=, ...) fails.
status=0
systemd-analyze security --offline=yes --threshold=4 "$scratch/units/vx_h308d2e5-lot@$instance.service" \
  >"$scratch/security" 2>&1 || status=$?
grep -E '^→ Overall exposure level' "$scratch/security" || fail "no exposure level: $(cat "$scratch/security")"
[ $status -eq 0 ] || fail "exposure above 0.4 (status $status): $(grep '✗' "$scratch/security")"

# What the postinst does, by the same names, in a scratch root.
sysroot=$scratch/sysroot
mkdir -p "$sysroot/etc" "$sysroot/var/lib" "$sysroot/usr/lib"
cp -R "$root/usr/lib/sysusers.d" "$root/usr/lib/tmpfiles.d" "$sysroot/usr/lib/"
dpkg-deb -e "${debs[0]}" "$scratch/control"
grep -qx $'\t\tsystemd-sysusers vx_h308d2e5-lot.conf' "$scratch/control/postinst" || fail "the postinst does not make the user"
grep -qx $'\t\tsystemd-tmpfiles --create vx_h308d2e5-lot.conf' "$scratch/control/postinst" ||
  fail "the postinst does not make the state directory"
systemd-sysusers --root="$sysroot" vx_h308d2e5-lot.conf
systemd-tmpfiles --root="$sysroot" --create vx_h308d2e5-lot.conf
entry=$(grep '^vx_h308d2e5-lot:' "$sysroot/etc/passwd") || fail "systemd-sysusers made no user vx_h308d2e5-lot"
IFS=: read -r _ _ uid gid _ home shell <<<"$entry"
[ "$uid" -lt 1000 ] || fail "the user is not a system user: uid $uid"
expect_same "home and shell of the user" "/var/lib/vx_h308d2e5-lot /usr/sbin/nologin" "$home $shell"
expect_same "state directory: mode, owner, group" "750 $uid $gid" \
  "$(stat -c '%a %u %g' "$sysroot/var/lib/vx_h308d2e5-lot")"
expect_same "the unit's user" "User=vx_h308d2e5-lot" "$(grep '^User=' "$units/vx_h308d2e5-lot@.service")"
echo "units as expected: verified, user $uid:$gid, state directory 0750"
