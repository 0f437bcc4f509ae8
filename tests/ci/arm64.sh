#!/usr/bin/env bash
# The 64-bit ARM Linux build: cross-built with Debian's g++-aarch64-linux-gnu
# and tested under qemu-user (qemu-aarch64). Runs the unit tables, the
# injected failures and the fuzz corpora built for ARM64, the end-to-end suite
# (this machine's test program running the ARM64 programs, from the same
# cases as on x86-64), and the packages for arm64. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh

# The end-to-end programs run on this machine and start the ARM64 ones.
# The trees are those of the presets "default" and "arm64" (CMakePresets.json).
build=build
cmake --preset ci-default
cmake --build --preset ci-default -j"$(nproc)" --target vx_e2e_tests

arm64_build=build-arm64
cmake --preset ci-arm64
cmake --build --preset ci-arm64 -j"$(nproc)"
arm64_programs=$(realpath "$arm64_build")
checker=$arm64_programs/vx_h308d2e5

# Every program of the ARM64 build runs through qemu-aarch64: ctest puts the
# emulator of the toolchain file before the test programs, and the tests put
# VX_PROGRAM_WRAPPER before the programs they start. qemu-user keeps a
# guest's own limit on its address space from itself (it takes the call and
# sets nothing), so the fault program's cap would not hold: the address space
# reserved for the guest, 512 MiB, is the limit that a heap exhaustion meets.
# The test programs are linked dynamically: their libraries are the cross
# compiler's.
# The test preset "arm64" sets both for its own tables.
export VX_TARGET=arm64 VX_PROGRAM_WRAPPER="qemu-aarch64 -L /usr/aarch64-linux-gnu -R 0x20000000"

echo "== ARM64: unit tables, injected failures, fuzz corpora"
ctest --preset ci-arm64 -j"$(nproc)"

echo "== ARM64: end-to-end suite"
export VX_CHECKER=$checker VX_FAULT_CHILD=$arm64_programs/tests/vx_fault_child
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" -L e2e

echo "== ARM64: the packages' program on the sample descriptor"
rm -f "$arm64_build"/vx-h308d2e5_*.deb "$arm64_build"/vx_h308d2e5-*.tar.gz
(cd "$arm64_build" && cpack -G 'DEB;TGZ' >/dev/null)
version=$(sed -n 's/^project(vx_h308d2e5 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$arm64_build/vx-h308d2e5_${version}_arm64.deb
package_dir=$(mktemp -d)
trap 'rm -rf "$package_dir"' EXIT
dpkg-deb -x "$deb" "$package_dir/deb"
tar -xzf "$arm64_build/vx_h308d2e5-$version-Linux-aarch64.tar.gz" -C "$package_dir"
# The notices and Static-Built-Using name what the cross link put in: the
# sources that the cross toolchain's libraries were built from.
bash tests/install/notices_test.sh "$arm64_build" "$arm64_build"
if [ "$(dpkg-deb -f "$deb" Architecture)" != arm64 ]; then
  echo "arm64.sh: $deb is for $(dpkg-deb -f "$deb" Architecture)" >&2
  exit 1
fi
expected=$(printf 'Debut d'"'"'execution du programme Ada VX_H308D2E5\nNom du fichier = releve_2026_03.dat\nFin   d'"'"'execution du programme Ada VX_H308D2E5\n' | od -c)
for packaged in "$package_dir/deb/usr/bin/vx_h308d2e5" "$package_dir/vx_h308d2e5-$version-Linux-aarch64/bin/vx_h308d2e5"; do
  # Static, and position-independent when hardened (static-pie).
  if ! file -b "$packaged" | grep -q -E 'ARM aarch64.*(statically|static-pie) linked'; then
    echo "arm64.sh: $packaged is $(file -b "$packaged")" >&2
    exit 1
  fi
  got=$(cd examples && qemu-aarch64 "$packaged" | od -c)
  if [ "$got" != "$expected" ]; then
    echo "arm64.sh: $packaged wrote:" >&2
    echo "$got" >&2
    exit 1
  fi
done
