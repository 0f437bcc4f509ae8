#!/usr/bin/env bash
# Builds the container image from a musl build's programs (cmake --preset
# musl) with buildah and the Containerfile beside this script, and writes
# vx_h308d2e5-VERSION-x86_64-linux-musl-oci.tar (an OCI layout, with the
# manifest.json that docker load reads as well) and its .sha256 into OUT_DIR.
# Two builds of one commit give the same bytes: the programs are stripped
# copies, every file of the image is dated SOURCE_DATE_EPOCH (else the last
# commit's time) and owned by root, buildah is given that time
# (--timestamp), and the archive is packed sorted, dated and owned the same.
# buildah keeps its storage in a directory of its own, removed at the end:
# nothing is left in the machine's storage.
# Usage: packaging/image/build.sh MUSL_BUILD_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
fail() { echo "build.sh: $*" >&2; exit 1; }
[ $# -eq 2 ] || fail "usage: packaging/image/build.sh MUSL_BUILD_DIR OUT_DIR"
musl=$(realpath "$1")
out=$(realpath "$2")
for tool in buildah strip python3 tar sha256sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash tests/ci/setup.sh installs it)"
done
for file in vx_h308d2e5 vx_h308d2e5-lot packaging/THIRD-PARTY-NOTICES.txt; do
  [ -s "$musl/$file" ] || fail "$musl/$file is missing: build the musl preset first (cmake --build --preset musl)"
done
grep -q 'x86_64-linux-musl.cmake' "$musl/CMakeCache.txt" || fail "$musl is not a musl build"

version=$(sed -n 's/^project(vx_h308d2e5 VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
# The commit and its time: from git, else as the source package recorded them.
revision="" epoch=${SOURCE_DATE_EPOCH:-}
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  revision=$(git -C "$source_dir" rev-parse HEAD)
  [ -n "$epoch" ] || epoch=$(git -C "$source_dir" log -1 --format=%ct)
elif [ -f "$source_dir/packaging/source_commit.cmake" ]; then
  revision=$(sed -n 's/^set(VX_SOURCE_COMMIT \(.*\))$/\1/p' "$source_dir/packaging/source_commit.cmake")
  [ -n "$epoch" ] || epoch=$(sed -n 's/^set(VX_SOURCE_EPOCH \(.*\))$/\1/p' "$source_dir/packaging/source_commit.cmake")
fi
[[ "$version" =~ ^[0-9.]+$ ]] || fail "no version in CMakeLists.txt"
[[ "$revision" =~ ^[0-9a-f]{40}$ ]] || fail "no commit known for $source_dir"
[[ "$epoch" =~ ^[0-9]+$ ]] || fail "no SOURCE_DATE_EPOCH"
created=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)
name=vx_h308d2e5-$version-x86_64-linux-musl-oci.tar
tag=vx_h308d2e5:$version

work=$(mktemp -d "${TMPDIR:-/tmp}/vx_image.XXXXXX")
store=(--root "$work/storage" --runroot "$work/run" --storage-driver vfs)
cleanup() {
  buildah "${store[@]}" rmi --all >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The image's root: every file listed in the manual's table of the image.
root=$work/context/rootfs
docs=$root/usr/share/doc/vx_h308d2e5
mkdir -p "$root/etc" "$root/usr/bin" "$docs" "$root/data"
for program in vx_h308d2e5 vx_h308d2e5-lot; do
  strip --strip-all -o "$root/usr/bin/$program" "$musl/$program"
done
cp "$source_dir/LICENSE" "$musl/packaging/THIRD-PARTY-NOTICES.txt" "$docs/"
[ ! -f /usr/share/doc/musl/copyright ] || cp /usr/share/doc/musl/copyright "$docs/musl-copyright"
printf 'vx:x:65532:65532:vx_h308d2e5:/data:/sbin/nologin\n' >"$root/etc/passwd"
printf 'vx:x:65532:\n' >"$root/etc/group"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/vx_h308d2e5" "$root/usr/bin/vx_h308d2e5-lot"
find "$root" -exec touch -h -d "@$epoch" {} +

buildah "${store[@]}" bud --quiet --timestamp "$epoch" --identity-label=false --layers=false \
  --build-arg VERSION="$version" --build-arg REVISION="$revision" --build-arg CREATED="$created" \
  -f "$here/Containerfile" -t "$tag" "$work/context" >/dev/null
buildah "${store[@]}" push --quiet --format oci "$tag" "oci:$work/layout" >/dev/null

# docker load reads manifest.json (older Docker) or the OCI index; podman
# load the index. Both name the image $tag.
python3 "$here/docker_manifest.py" "$work/layout" "$tag"
find "$work/layout" -exec touch -h -d "@$epoch" {} +
mkdir -p "$out"
rm -f "$out/$name" "$out/$name.sha256"
tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX \
  --format=gnu -cf "$out/$name" -C "$work/layout" .
(cd "$out" && sha256sum "$name" >"$name.sha256")
echo "$out/$name"
