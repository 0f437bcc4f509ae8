#!/usr/bin/env bash
# The public-face check refuses what it is meant to refuse: in a small tree,
# each row plants one include into check/ and expects the check's verdict.
# Usage: public_face_test.sh CHECK_SCRIPT WORK_DIR
set -euo pipefail
check=$1
work=$2

# expected verdict | file | line planted
cases=(
  "passes|check/run.cpp|#include \"text_io/text_io.h\""
  "passes|check/run.cpp|#include \"failures/region.h\""
  "refused|check/run.cpp|#include \"text_io/text_io_impl.h\""
  "refused|check/run.h|  #  include \"text_io/text_file.h\""
  "refused|check/main.cpp|#include \"text_io/integer_field.h\""
)

source "$(dirname "$0")/verdicts.sh"
for row in "${cases[@]}"; do
  IFS='|' read -r expected file line <<<"$row"
  rm -rf "$work"
  mkdir -p "$work/check"
  printf '// A source of the room.\n#include "text_io/text_io.h"\n' >"$work/check/clean.cpp"
  printf '%s\n' "$line" >>"$work/$file"
  if output=$(bash "$check" "$work" 2>&1); then verdict=passes; else verdict=refused; fi
  # A refusal must name the planted file.
  if [ "$verdict" = refused ] && ! grep -q "$file" <<<"$output"; then verdict="refused without naming $file"; fi
  expect_verdict "$file with '$line'" "$verdict" "$expected" "$output"
done
exit $failed
