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

failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r expected file line <<<"$row"
  rm -rf "$work"
  for room in check text_io failures platform/posix; do
    mkdir -p "$work/$room"
    printf '// A source of the room.\n#include <cstdint>\n' >"$work/$room/clean.cpp"
  done
  printf '%s\n' "$line" >>"$work/$file"
  if output=$(bash "$check" "$work" 2>&1); then verdict=passes; else verdict=refused; fi
  # A refusal must name the planted file.
  if [ "$verdict" = refused ] && ! grep -q "$file" <<<"$output"; then verdict="refused without naming $file"; fi
  if [ "$verdict" != "$expected" ]; then
    echo "owning_headers_test: $file with '$line': $verdict, expected $expected" >&2
    echo "$output" >&2
    failed=1
  fi
done
exit $failed
