#!/usr/bin/env bash
# The image as users run it, loaded from its release archive into a podman
# of the test's own: read-only root, no network, no capability, an
# arbitrary uid, the data mounted read-only. The archive's checksum; its
# labels, user, directory and entry point; its files exactly those that the
# guide of the platforms lists (doc/platforms.md); the sample's three lines; the companion's records over a
# tree of 10,000 directories byte for byte as the host's programs write
# them; four containers, each with its --shard K/4, merged equal to one run.
# Usage: run_test.sh ARCHIVE SOURCE_DIR HOST_BIN_DIR WORK_DIR
set -euo pipefail
archive=$(realpath "$1") source_dir=$(realpath "$2") host=$(realpath "$3") work=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/podman.sh"
source "$here/tree.sh"
fail() { echo "run_test.sh: $*" >&2; exit 1; }
expect() { [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"; }
version=$(sed -n 's/^project(vx_h308d2e5 VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
image=localhost/vx_h308d2e5:$version
expect "archive's name" "vx_h308d2e5-$version-x86_64-linux-musl-oci.tar" "${archive##*/}"

echo "== the archive's checksum"
(cd "$(dirname "$archive")" && sha256sum -c "${archive##*/}.sha256")

echo "== its files: those that the documents list"
layout=$work/layout
mkdir -p "$layout"
tar -xf "$archive" -C "$layout"
layers=$(python3 -c '
import json, sys
index = json.load(open(sys.argv[1] + "/index.json"))
digest = index["manifests"][0]["digest"].split(":")[1]
manifest = json.load(open(sys.argv[1] + "/blobs/sha256/" + digest))
print("\n".join(layer["digest"].split(":")[1] for layer in manifest["layers"]))' "$layout")
expect "layers" 1 "$(wc -l <<<"$layers")"
tar -tzvf "$layout/blobs/sha256/$layers" | awk '{ print $1, $2, $3, $6 }' | sed 's| \([^ ]*\)$| /\1|' >"$work/files"
documents=$source_dir/doc/platforms.md
grep -q -x -F -- '<!-- image: files -->' "$documents" || fail "$documents lists no files of the image (a block after <!-- image: files -->)"
awk '/^<!-- image: files -->$/ { listing = 1; next } listing && /^    / { sub(/^    /, ""); print; next }
     listing && NF { exit }' "$documents" >"$work/listed"
[ -s "$work/listed" ] || fail "$documents: the block after <!-- image: files --> is empty"
diff <(awk '{ print $1, $2, $4 }' "$work/files") "$work/listed" ||
  fail "the image's files (mode, owner, name) differ from those that $documents lists"
awk '{ print "  " $0 }' "$work/files"
echo "  archive: $(stat -c %s "$archive") bytes; layer: $(stat -c %s "$layout/blobs/sha256/$layers") bytes compressed"

echo "== loaded into podman"
loaded=$(pm load --quiet --input "$archive" 2>&1) || fail "podman load: $loaded"
pm_images+=("$image")
expect "podman load" "Loaded image: $image" "$loaded"
inspect() { pm image inspect --format "$1" "$image"; }
expect "user" "65532:65532" "$(inspect '{{.Config.User}}')"
expect "working directory" "/data" "$(inspect '{{.Config.WorkingDir}}')"
expect "entry point" "[/usr/bin/vx_h308d2e5-lot]" "$(inspect '{{.Config.Entrypoint}}')"
revision=$(git -C "$source_dir" rev-parse HEAD 2>/dev/null || true)
for label in title=vx_h308d2e5 version=$version licenses='Apache-2.0 AND MIT AND GPL-3.0-or-later WITH GCC-exception-3.1' \
  ${revision:+revision=$revision}; do
  expect "label ${label%%=*}" "${label#*=}" "$(inspect "{{index .Labels \"org.opencontainers.image.${label%%=*}\"}}")"
done
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
expect "label created" "$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)" \
  "$(inspect '{{index .Labels "org.opencontainers.image.created"}}')"
grep -q '^vx:x:65532:65532:' <(tar -xzOf "$layout/blobs/sha256/$layers" etc/passwd) || fail "no user 65532 in /etc/passwd"

run() { pm run "${pm_run_flags[@]}" "$@"; }

echo "== the sample's three lines, the checker in the container"
(cd "$source_dir/examples" && "$host/vx_h308d2e5") >"$work/sample.host"
run -v "$source_dir/examples:/data:ro" --entrypoint /usr/bin/vx_h308d2e5 "$image" >"$work/sample.container"
expect "lines" 3 "$(wc -l <"$work/sample.container")"
cmp "$work/sample.host" "$work/sample.container"
cat "$work/sample.container"
expect "the companion on the sample" "."$'\t'"pass"$'\t'"OK"$'\t'"releve_2026_03.dat" \
  "$(run -v "$source_dir/examples:/data:ro" "$image" -q .)"

echo "== the companion over 10,000 directories, in the container and on the host"
tree_make "$work" 10000
status=0
(cd "$work" && "$host/vx_h308d2e5-lot" -0 -q <list >host.tsv) || status=$?
expect "the host's status" 2 $status
expect "records" 10004 "$(wc -l <"$work/host.tsv")"
status=0
run -i -v "$work:/data:ro" "$image" -0 -q <"$work/list" >"$work/container.tsv" || status=$?
expect "the container's status" 2 $status
cmp "$work/host.tsv" "$work/container.tsv" || fail "the container's records differ from the host's"
echo "  10,004 records, the same bytes"

echo "== --shard K/4 over four containers, merged, against one run"
pids=()
for k in 0 1 2 3; do
  run -i -v "$work:/data:ro" "$image" -0 -q -j 2 --shard "$k/4" <"$work/list" >"$work/part.$k" &
  pids+=($!)
done
# Directory i's outcome is i mod 4, so each share holds one outcome and its
# status; the worst of them is the whole run's.
worst=0
for pid in "${pids[@]}"; do
  status=0
  wait "$pid" || status=$?
  [ $status -le 2 ] || fail "a share ended with status $status"
  [ $status -le $worst ] || worst=$status
done
expect "the shares' worst status" 2 $worst
merge_shards "$work/part.0" "$work/part.1" "$work/part.2" "$work/part.3" >"$work/merged.tsv"
cmp "$work/host.tsv" "$work/merged.tsv" || fail "the four shards merged differ from one run"
for k in 0 1 2 3; do echo "  share $k/4: $(wc -l <"$work/part.$k") records"; done
echo "run_test.sh: passed"
