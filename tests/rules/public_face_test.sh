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

# check/ with one clean source.
check_tree() {
  mkdir -p "$1/check"
  printf '// A source of the room.\n#include "text_io/text_io.h"\n' >"$1/check/clean.cpp"
}

source "$(dirname "$0")/verdicts.sh"
judge_plants "$check" "$work" check_tree "${cases[@]}"
exit $failed
