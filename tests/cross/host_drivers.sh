#!/usr/bin/env bash
# Builds the test drivers of a build for this machine, which a cross build's
# tests run; configures that tree first when it has never been.
# Usage: host_drivers.sh HOST_TREE SOURCE_DIR WARNINGS_AS_ERRORS TARGET...
set -euo pipefail
tree=$1 source=$2 werror=$3
shift 3
if [ ! -f "$tree/CMakeCache.txt" ]; then
  cmake -S "$source" -B "$tree" -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror"
fi
exec cmake --build "$tree" --target "$@"
