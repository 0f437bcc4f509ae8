#!/usr/bin/env bash
# The owning-header check refuses what it is meant to refuse: in a small tree
# of rooms, each row plants one include and expects the check's verdict.
# Usage: owning_headers_test.sh CHECK_SCRIPT WORK_DIR
set -euo pipefail
check=$1
work=$2

# expected verdict | file | line planted
cases=(
  "passes|text_io/get.cpp|#include <string_view>"
  "passes|failures/occurrence.h|#include <optional>"
  "refused|check/run.cpp|#include <string>"
  "refused|failures/region.h|  #  include <functional>"
  "refused|platform/posix/streams.cpp|#include <sstream>"
  "refused|text_io/get.cpp|#include \"../check/run.h\""
)

# A small tree of rooms, each with one clean source.
rooms_tree() {
  local room
  for room in check text_io run storage failures platform/posix; do
    mkdir -p "$1/$room"
    printf '// A source of the room.\n#include <cstdint>\n' >"$1/$room/clean.cpp"
  done
}

source "$(dirname "$0")/verdicts.sh"
judge_plants "$check" "$work" rooms_tree "${cases[@]}"
exit $failed
