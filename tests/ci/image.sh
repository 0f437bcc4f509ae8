#!/usr/bin/env bash
# The container image's stage: the musl build, the image built from it
# (packaging/image/build.sh, with buildah) into build-musl/ beside the
# .tar.gz, two more built from clean clones of the commit and compared byte
# for byte, then the image run as users run it under podman
# (tests/image/run_test.sh) and the Kubernetes manifests' pods run the same
# way (tests/image/kubernetes_test.py). podman keeps all its state under a
# directory of the tests' own; each test removes what it made by name and
# fails if any container, image or mount is left.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh
started=$(date +%s)
# What the container tools would leave under /run if they ran outside
# tests/image/private_run.sh: none of it may appear during the stage.
machine_state=(/run/containers /run/libpod /run/runc /var/lib/containers)
before=$(ls -d "${machine_state[@]}" 2>/dev/null || true)

cmake --preset ci-default >/dev/null
cmake --build --preset ci-default -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vx_h308d2e5 vx_h308d2e5-lot
cmake --preset ci-musl >/dev/null
cmake --build --preset ci-musl -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vx_h308d2e5 vx_h308d2e5-lot vx_programs_notices
version=$(sed -n 's/^project(vx_h308d2e5 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
archive=build-musl/vx_h308d2e5-$version-x86_64-linux-musl-oci.tar

work=$(mktemp -d "${TMPDIR:-/tmp}/vx_image_stage.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== image: built from build-musl"
sh tests/image/private_run.sh bash packaging/image/build.sh build-musl build-musl
echo "== image: two builds from clean clones, the same bytes"
bash tests/image/reproducible_test.sh "$work/reproducible"
# A tree without uncommitted changes gives the commit's image itself.
if [ -z "$(git status --porcelain --untracked-files=no)" ]; then
  cmp "$archive" "$(ls "$work"/reproducible/first/out/*-oci.tar)" || { echo "image.sh: build-musl's image is not the clones'" >&2; exit 1; }
fi
echo "== image: run under podman as users run it"
bash tests/image/run_test.sh "$archive" . build "$work/run"
echo "== image: the Kubernetes manifests' pods"
bash tests/image/kubernetes_test.sh "$archive" . "$work/kubernetes"
after=$(ls -d "${machine_state[@]}" 2>/dev/null || true)
[ "$after" = "$before" ] || { echo "image.sh: left on the machine: $(comm -13 <(echo "$before") <(echo "$after"))" >&2; exit 1; }
echo "image.sh: passed in $(($(date +%s) - started)) s"
