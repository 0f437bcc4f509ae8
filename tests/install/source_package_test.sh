#!/usr/bin/env bash
# The source package holds the tracked files and nothing else (no build
# tree, no Wine prefix), and what it holds builds the program, which runs
# on the sample descriptor.
# Usage: source_package_test.sh BUILD_DIR SOURCE_DIR VERSION
source "$(dirname "$0")/checks.sh"
build=$1
source_dir=$2
version=$3

top=vx_h308d2e5-$version-source
(cd "$build" && cpack --config CPackSourceConfig.cmake -B "$scratch/packages" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack of the source package"; }
archive=$scratch/packages/$top.tar.gz
[ -f "$archive" ] || fail "no $top.tar.gz: $(ls "$scratch/packages")"
(cd "$scratch/packages" && sha256sum -c --quiet "$top.tar.gz.sha256") || fail "checksum of $top.tar.gz"

mkdir "$scratch/unpacked"
tar -xzf "$archive" -C "$scratch/unpacked"
expect_same "top directories of the source package" "$top" "$(ls "$scratch/unpacked")"
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  expect_same "files of the source package" "$(git -C "$source_dir" ls-files | LC_ALL=C sort)" \
    "$(tree_of "$scratch/unpacked/$top")"
fi

unpacked=$scratch/unpacked/$top
cmake -S "$unpacked" -B "$scratch/build" -DVX_BUILD_TESTS=OFF >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; fail "configuring the unpacked source"; }
cmake --build "$scratch/build" -j4 >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "building the unpacked source"; }
expect_same "program built from the source package, on the sample" "$sample_outcome" \
  "$(run_on_sample "$scratch/build/vx_h308d2e5" "$unpacked")"
echo "source package as expected: $top.tar.gz, $(du -k "$archive" | cut -f1) KiB"
