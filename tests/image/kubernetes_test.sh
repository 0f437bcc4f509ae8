#!/usr/bin/env bash
# The Kubernetes manifests' pods under podman (kubernetes_test.py), over a
# tree of 1,000 directories and the odd names, the image loaded from its
# release archive into a podman of the test's own.
# Usage: kubernetes_test.sh ARCHIVE SOURCE_DIR WORK_DIR
set -euo pipefail
archive=$(realpath "$1") source_dir=$(realpath "$2") work=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/podman.sh"
source "$here/tree.sh"
[ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import yaml' ||
  pm_fail "Debian's python3-yaml is missing (bash tests/ci/setup.sh installs it)"
version=$(sed -n 's/^project(vx_h308d2e5 VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
loaded=$(pm load --quiet --input "$archive" 2>&1) || pm_fail "podman load: $loaded"
pm_images+=("localhost/vx_h308d2e5:$version")
mkdir -p "$work/data" "$work/list"
tree_make "$work/data" 1000
mv "$work/data/list" "$work/list/list"
# One whole run in the container, from the same list file.
status=0
pm run "${pm_run_flags[@]}" -v "$work/data:/data:ro" -v "$work/list:/etc/vx_h308d2e5:ro" \
  "localhost/vx_h308d2e5:$version" -0 -q -a /etc/vx_h308d2e5/list >"$work/whole.tsv" || status=$?
[ $status -eq 2 ] || pm_fail "the whole run's status is $status, not 2"
/usr/bin/python3 "$here/kubernetes_test.py" "$source_dir/packaging/kubernetes" "$version" "$work/list" "$work/data" \
  "$work/whole.tsv" -- "${pm_command[@]}" run --ulimit "nproc=$pm_nproc:$pm_nproc" --ulimit "nofile=$pm_nofile:$pm_nofile"
