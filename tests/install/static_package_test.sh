#!/usr/bin/env bash
# An unhardened static build (-static, not a PIE: -DVX_HARDEN=OFF) packages
# as well: its Debian package depends on nothing, carries lintian's override
# for this other kind of static program, and passes the same checks as the
# ordinary package.
# Usage: static_package_test.sh SOURCE_DIR VERSION CXX_COMPILER
source "$(dirname "$0")/checks.sh"
source_dir=$1
version=$2
compiler=$3
here=$(dirname "$0")

build=$scratch/build
cmake -S "$source_dir" -B "$build" -DVX_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$compiler" -DVX_HARDEN=OFF >"$scratch/configure.log" ||
  { cat "$scratch/configure.log"; fail "configuring the static build"; }
cmake --build "$build" -j4 >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "building the static program"; }
[[ $(file -b "$build/vx_h308d2e5") == *"statically linked"* ]] || fail "the program is not static: $(file -b "$build/vx_h308d2e5")"

bash "$here/build_packages.sh" "$build" "$scratch/packages" DEB >/dev/null
bash "$here/deb_package_test.sh" "$scratch/packages" "$source_dir" "$version"
status=0
bash "$here/lintian_test.sh" "$scratch/packages" || status=$?
[ $status -eq 0 ] || [ $status -eq 77 ] || exit $status
