#!/usr/bin/env bash
# The compiler refuses a region's body that holds something with a
# destructor, and takes one that holds references or plain values.
# Usage: region_body_test.sh CXX_COMPILER SOURCE_DIR WORK_DIR
set -euo pipefail
cxx=$1
source_dir=$2
work=$3
mkdir -p "$work"

# expected verdict | lambda given to completes
cases=(
  "compiles|[&] { ++n; }"
  "compiles|[n] { static_cast<void>(n); }"
  "refused|[s = std::string(40, 'x')] { static_cast<void>(s); }"
  "refused|[v = std::vector<int>{1}] { static_cast<void>(v); }"
)

source "$(dirname "$0")/verdicts.sh"
for row in "${cases[@]}"; do
  IFS='|' read -r expected body <<<"$row"
  cat >"$work/body.cpp" <<CPP
#include <string>
#include <vector>
#include "failures/region.h"
bool run() {
  int n = 0;
  return failures::completes($body);
}
CPP
  if "$cxx" -std=c++20 -fsyntax-only -I"$source_dir" "$work/body.cpp" >"$work/compile.log" 2>&1; then
    verdict=compiles
  elif grep -q "a raise abandons the body of a region" "$work/compile.log"; then
    verdict=refused
  else
    verdict="refused for another reason"
  fi
  expect_verdict "$body" "$verdict" "$expected" "$(cat "$work/compile.log")"
done
exit $failed
