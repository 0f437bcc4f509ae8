#!/usr/bin/env bash
# Two images built from clean trees of the commit checked out, each a clone
# of its own in a different directory, built at a different time with a
# different umask, give the same archive, byte for byte, and so the same
# digests; prints them. Uncommitted changes are not part of the builds.
# Usage: reproducible_test.sh WORK_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$1
fail() { echo "reproducible_test.sh: $*" >&2; exit 1; }
git rev-parse --git-dir >/dev/null 2>&1 || fail "not a git checkout: the builds compared are clones of a commit"
commit=$(git rev-parse HEAD)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
build() {
  local tree=$work/$1
  git clone -q --no-hardlinks "$PWD" "$tree"
  git -C "$tree" checkout -q --detach "$commit"
  (cd "$tree" && umask "$2" && cmake --preset musl >/dev/null &&
    cmake --build --preset musl -j"$jobs" --target vx_h308d2e5 vx_h308d2e5-lot vx_programs_notices >/dev/null &&
    sh tests/image/private_run.sh bash packaging/image/build.sh build-musl out >/dev/null)
}
build first 022
sleep 1
build second-elsewhere 077
first=$(ls "$work"/first/out/*-oci.tar) second=$(ls "$work"/second-elsewhere/out/*-oci.tar)
cmp "$first" "$second" || fail "the two images differ"
cmp "$first.sha256" "$second.sha256" || fail "the two checksums differ"
digest() {
  tar -xOf "$1" ./index.json | python3 -c 'import json, sys; print(json.load(sys.stdin)["manifests"][0]["digest"])'
}
[ "$(digest "$first")" = "$(digest "$second")" ] || fail "the two manifests' digests differ"
echo "first:  $(digest "$first") archive $(cut -d' ' -f1 "$first.sha256")"
echo "second: $(digest "$second") archive $(cut -d' ' -f1 "$second.sha256")"
