#!/usr/bin/env bash
# The source package holds what git tracks when cpack runs and nothing else:
# packed from a clone of the checkout in which, after cmake ran, an editor's
# backup, a core dump and a stray directory appear and a new file is added
# to git, it holds the new file and none of the others, and records the
# commit and its time for a build without git. What it holds builds the
# program, which runs on the sample descriptor. Outside a git checkout (a
# tree unpacked from this package) the build tree's own package is built,
# and the file list is not checked, as a line says.
# Usage: source_package_test.sh BUILD_DIR SOURCE_DIR VERSION
source "$(dirname "$0")/checks.sh"
build=$1
source_dir=$2
version=$3

top=vx_h308d2e5-$version-source
pack_source() {
  (cd "$1" && cpack --config CPackSourceConfig.cmake -B "$scratch/packages" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log"; fail "cpack of the source package"; }
}
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  clone=$scratch/clone
  git clone -q --no-hardlinks "$source_dir" "$clone"
  cmake -S "$clone" -B "$scratch/clone-build" -DVX_BUILD_TESTS=OFF >"$scratch/configure-clone.log" 2>&1 ||
    { cat "$scratch/configure-clone.log"; fail "configuring the clone"; }
  touch "$clone/core" "$clone/check/vx_h308d2e5.cpp~"
  mkdir "$clone/stray" && touch "$clone/stray/notes"
  printf 'added after cmake ran\n' >"$clone/doc/added.txt"
  git -C "$clone" add doc/added.txt
  pack_source "$scratch/clone-build"
  tracked=$( (git -C "$clone" ls-files; echo packaging/source_commit.cmake) | LC_ALL=C sort)
else
  echo "not a git checkout: the package of this tree is built, its file list not compared with git's"
  pack_source "$build"
fi
archive=$scratch/packages/$top.tar.gz
[ -f "$archive" ] || fail "no $top.tar.gz: $(ls "$scratch/packages")"
(cd "$scratch/packages" && sha256sum -c --quiet "$top.tar.gz.sha256") || fail "checksum of $top.tar.gz"

mkdir "$scratch/unpacked"
tar -xzf "$archive" -C "$scratch/unpacked"
expect_same "top directories of the source package" "$top" "$(ls "$scratch/unpacked")"
unpacked=$scratch/unpacked/$top
if [ -n "${clone:-}" ]; then
  expect_same "files of the source package" "$tracked" "$(tree_of "$unpacked")"
  printf 'include("%s")\nmessage("${VX_SOURCE_COMMIT} ${VX_SOURCE_EPOCH}")\n' \
    "$unpacked/packaging/source_commit.cmake" >"$scratch/read_record.cmake"
  recorded=$(cmake -P "$scratch/read_record.cmake" 2>&1)
  expect_same "commit and time recorded in the source package" \
    "$(git -C "$clone" rev-parse HEAD) $(git -C "$clone" log -1 --format=%ct)" "$recorded"
fi

cmake -S "$unpacked" -B "$scratch/build" -DVX_BUILD_TESTS=OFF >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; fail "configuring the unpacked source"; }
cmake --build "$scratch/build" -j4 >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "building the unpacked source"; }
expect_same "program built from the source package, on the sample" "$sample_outcome" \
  "$(run_on_sample "$scratch/build/vx_h308d2e5" "$unpacked")"
echo "source package as expected: $top.tar.gz, $(du -k "$archive" | cut -f1) KiB"
