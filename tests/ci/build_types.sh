#!/usr/bin/env bash
# The main suite in the Debug and Release builds (the presets "debug" and
# "release", in build-debug and build-release), every warning an error: the
# one at -O0 keeps every range check that the optimiser would drop, and so
# every throwing path the exception-free check must not find; the other has
# no debugging information for a test to lean on. Left out in both: the two
# tests that configure builds of their own whatever this tree's type (the
# source package's and the unhardened static package's), which the main
# suite runs already, and the batches across machines, whose hosts run the
# package of the main build.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh

for preset in debug release; do
  echo "== the $preset build's main suite"
  cmake --preset "$preset" -DVX_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)" >/dev/null
  ctest --preset "$preset" -j"$(nproc)" -E '^(install\.(source_package|static_deb_package)|multihost\..*)$'
done
