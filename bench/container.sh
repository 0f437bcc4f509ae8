#!/usr/bin/env bash
# The container row: vx_h308d2e5-lot over 10,000 directories of mixed
# outcomes (the tree of tests/image/tree.sh, as bench/batch.sh makes it), in
# the image under podman (read-only root, no network, no capability, any
# uid, the tree mounted read-only) beside the same musl companion and the
# glibc one run on the host, in the same run: median wall time of 3
# (each run of the three in turn, after a warm-up run of each), the records
# checked equal first. Needs the
# image archive that packaging/image/build.sh writes into build-musl/ (the
# CI stage tests/ci/image.sh makes it), and root for podman's own /run.
#
#   bash bench/container.sh
#
# Prints the row; judges no figure.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/image/podman.sh
source tests/image/tree.sh
version=$(sed -n 's/^project(vx_h308d2e5 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
archive=build-musl/vx_h308d2e5-$version-x86_64-linux-musl-oci.tar
image=localhost/vx_h308d2e5:$version
[ -f "$archive" ] || pm_fail "no $archive: run bash tests/ci/image.sh (or packaging/image/build.sh) first"
work=$pm_dir/bench
mkdir -p "$work"
tree_make "$work" 10000
pm load --quiet --input "$archive" >/dev/null
pm_images+=("$image")
jobs=$(nproc)
root=$PWD
# The three ways, each from the tree's parent, the list on standard input.
way() {
  cd "$work"
  case $1 in
    glibc) "$root/build/vx_h308d2e5-lot" -0 -q -j "$jobs" ;;
    musl) "$root/build-musl/vx_h308d2e5-lot" -0 -q -j "$jobs" ;;
    container) pm run "${pm_run_flags[@]}" -i -v "$work:/data:ro" "$image" -0 -q -j "$jobs" ;;
  esac <"$work/list" >"$work/$1.tsv" || [ $? -eq 2 ]
  cd "$root"
}
ways=(glibc musl container)
for w in "${ways[@]}"; do way "$w"; done
cmp "$work/glibc.tsv" "$work/musl.tsv" && cmp "$work/glibc.tsv" "$work/container.tsv"
declare -A times
for run in 1 2 3; do
  for w in "${ways[@]}"; do
    start=$(date +%s%N)
    way "$w"
    times[$w]+="$((($(date +%s%N) - start) / 1000000)) "
  done
done
median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | sed -n 2p; }
glibc=$(median "${times[glibc]}")
echo "| Batch of 10,000 ($jobs jobs) | Wall (median of 3) | vs the host's glibc companion |"
echo "|---|--:|--:|"
for w in "${ways[@]}"; do
  ms=$(median "${times[$w]}")
  awk -v w="$w" -v ms="$ms" -v base="$glibc" 'BEGIN { printf "| %s | %.2f s | %.2fx |\n", w, ms / 1000, ms / base }'
done
