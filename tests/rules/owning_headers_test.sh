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

source "$(dirname "$0")/verdicts.sh"
for row in "${cases[@]}"; do
  IFS='|' read -r expected file line <<<"$row"
  rm -rf "$work"
  for room in check text_io run storage failures platform/posix; do
    mkdir -p "$work/$room"
    printf '// A source of the room.\n#include <cstdint>\n' >"$work/$room/clean.cpp"
  done
  printf '%s\n' "$line" >>"$work/$file"
  if output=$(bash "$check" "$work" 2>&1); then verdict=passes; else verdict=refused; fi
  # A refusal must name the planted file.
  if [ "$verdict" = refused ] && ! grep -q "$file" <<<"$output"; then verdict="refused without naming $file"; fi
  expect_verdict "$file with '$line'" "$verdict" "$expected" "$output"
done
exit $failed
