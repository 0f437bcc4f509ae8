#!/usr/bin/env bash
# The manual page draws no complaint from a formatter's strictest checks:
# mandoc -T lint -W all, or groff -ww -z (every warning, no output).
# Usage: page_lint_test.sh mandoc|groff TOOL_PATH PAGE
source "$(dirname "$0")/checks.sh"
kind=$1
tool=$2
page=$3

[ -x "$tool" ] || fail "$kind not found (bash tests/ci/setup.sh installs it)"
case "$kind" in
  mandoc) command=("$tool" -T lint -W all "$page") ;;
  groff) command=("$tool" -ww -z -t -man "$page") ;;
  *) fail "unknown formatter $kind" ;;
esac
status=0
complaints=$("${command[@]}" 2>&1) || status=$?
[ -z "$complaints" ] && [ $status -eq 0 ] || fail "$kind finds fault with $page (status $status):"$'\n'"$complaints"
echo "$kind: no complaint"
