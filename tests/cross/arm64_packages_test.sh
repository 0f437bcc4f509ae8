#!/usr/bin/env bash
# The ARM64 build's packages: the .deb is for arm64, the notices and
# Static-Built-Using name what the cross link put in (the sources that the
# cross toolchain's libraries were built from), and the checker of the .deb
# and of the .tar.gz is static (a static PIE when hardened) and writes, under
# the emulator, what the sample descriptor asks for.
# Usage: arm64_packages_test.sh BUILD_DIR SOURCE_DIR VERSION EMULATOR...
source "$(dirname "$0")/../install/checks.sh"
build=$1 source_dir=$2 version=$3
shift 3

rm -f "$build"/vx-h308d2e5_*.deb "$build"/vx_h308d2e5-*.tar.gz
(cd "$build" && cpack -G 'DEB;TGZ' >/dev/null)
deb=$build/vx-h308d2e5_${version}_arm64.deb
tgz=$build/vx_h308d2e5-$version-Linux-aarch64.tar.gz
bash "$source_dir/tests/install/notices_test.sh" "$build" "$build"
expect_same "the .deb's architecture" arm64 "$(dpkg-deb -f "$deb" Architecture)"

dpkg-deb -x "$deb" "$scratch/deb"
tar -xzf "$tgz" -C "$scratch"
for packaged in "$scratch/deb/usr/bin/vx_h308d2e5" "$scratch/vx_h308d2e5-$version-Linux-aarch64/bin/vx_h308d2e5"; do
  kind=$(file -b "$packaged")
  grep -q -E 'ARM aarch64.*(statically|static-pie) linked' <<<"$kind" || fail "$packaged is $kind"
  expect_same "$packaged on the sample" "$sample_outcome" "$(run_on_sample "$packaged" "$source_dir" "$@")"
done
