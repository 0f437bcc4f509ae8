#!/usr/bin/env bash
# Builds every package of a build tree with cpack into OUT_DIR, emptied first;
# the package tests then read them from there.
# Usage: build_packages.sh BUILD_DIR OUT_DIR [GENERATOR]
set -euo pipefail
build=$1
out=$2
generator=${3:-}
rm -rf "$out"
mkdir -p "$out"
cd "$build"
cpack ${generator:+-G "$generator"} -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; exit 1; }
ls "$out"
