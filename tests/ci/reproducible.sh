#!/usr/bin/env bash
# Two builds of the commit checked out, each from a clone of its own in a
# different directory, at a different time, with a different umask and time
# zone, and a third from the first one's source package, without git, give
# the same bytes: every installed file (the programs with their
# debugging information), the packages (.deb, .tar.gz, the source .tar.gz,
# the Windows .zip) and their checksum files, compared with cmp. Then each
# build's checksum files are checked against the other's packages with
# sha256sum -c. Uncommitted changes are not part of the builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh

# The builds are made from clones of the commit: a tree without git (one
# unpacked from the source package) has none to clone.
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "reproducible.sh: SKIPPED, not a git checkout (the builds compared are clones of a commit)"
  exit 0
fi
commit=$(git rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6

# build NAME SOURCE_DIR BUILD_DIR WINDOWS_BUILD_DIR [SOURCE_PACKAGE]:
# configures, builds, installs into NAME/stage and packages, from a clone of
# the commit or from the source package unpacked; the artefacts end in
# $work/NAME/out.
build() {
  local name=$1 source=$2 binary=$3 windows=$4 source_package=${5:-} out=$work/$1/out
  if [ -n "$source_package" ]; then
    mkdir -p "$source"
    tar -xzf "$source_package" -C "$source" --strip-components=1
  else
    git clone -q --no-hardlinks "$PWD" "$source"
    git -C "$source" checkout -q --detach "$commit"
  fi
  mkdir -p "$out"
  {
    cmake -S "$source" -B "$binary" -DVX_BUILD_TESTS=OFF
    cmake --build "$binary" -j"$jobs"
    cmake --install "$binary" --prefix "$out/stage"
    (cd "$binary" && cpack -B "$out/packages" && cpack --config CPackSourceConfig.cmake -B "$out/packages")
    cmake -S "$source" -B "$windows" -DVX_BUILD_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
    cmake --build "$windows" -j"$jobs"
    cmake --install "$windows" --prefix "$out/stage-windows"
    (cd "$windows" && cpack -B "$out/packages")
  } >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; echo "reproducible.sh: build $name failed" >&2; exit 1; }
  rm -rf "$out/packages/_CPack_Packages"
}

echo "== build one: build tree inside the clone"
(umask 022 && TZ=UTC build one "$work/one/src" "$work/one/src/build" "$work/one/src/build-windows")
sleep 2
echo "== build two: other directories, another umask and time zone"
(umask 077 && TZ=America/New_York build two "$work/two/elsewhere/vx" "$work/two/obj" "$work/two/obj-windows")
echo "== build three: from build one's source package, without git"
(umask 022 && TZ=Asia/Tokyo LC_ALL=C.UTF-8 build three "$work/three/unpacked" "$work/three/build" "$work/three/build-windows" \
  "$(ls "$work"/one/out/packages/*-source.tar.gz)")

# Every build must have made the same files as build one, each with the same bytes.
list_files() { (cd "$1" && find . -type f | LC_ALL=C sort); }
one=$work/one/out
two=$work/two/out
list_files "$one/packages" | grep -qE '\.(deb|tar\.gz|zip)$' || { echo "reproducible.sh: no package made" >&2; exit 1; }
for other in two three; do
  if [ "$(list_files "$one")" != "$(list_files "$work/$other/out")" ]; then
    diff <(list_files "$one") <(list_files "$work/$other/out") >&2 || true
    echo "reproducible.sh: builds one and $other made different files" >&2
    exit 1
  fi
  differing=0
  while read -r file; do
    cmp "$one/$file" "$work/$other/out/$file" || differing=1
  done < <(list_files "$one")
  [ $differing -eq 0 ] || { echo "reproducible.sh: builds one and $other differ (above)" >&2; exit 1; }
done
echo "every artefact identical in the three builds; the packages:"
list_files "$one/packages" | sed 's|^\./|  |'

echo "== the checksums of build one against the packages of build two"
(cd "$two/packages" && for sums in "$one"/packages/*.sha256; do sha256sum -c "$sums"; done)
