#!/usr/bin/env bash
# The musl build's programs: static PIEs, hardened, with no C library around
# them and the version note of the packages.
# Usage: musl_static_pie_test.sh PROGRAM...
source "$(dirname "$0")/../install/checks.sh"
# Each tool's whole output first: grep -q leaves a pipe early, which
# pipefail would count against the tool.
for program in "$@"; do
  kind=$(file -b "$program") segments=$(readelf -lW "$program") dynamic=$(readelf -dW "$program")
  symbols=$(nm "$program") notes=$(readelf -n "$program")
  grep -q 'static-pie linked' <<<"$kind" || fail "$program: $kind"
  ! grep -q INTERP <<<"$segments" || fail "$program names a program interpreter"
  grep -q GNU_RELRO <<<"$segments" || fail "$program: no RELRO segment"
  grep -q 'FLAGS_1.*NOW' <<<"$dynamic" || fail "$program: not bound at once"
  grep -q ' __stack_chk_fail$' <<<"$symbols" || fail "$program: no stack protector"
  grep -q 'Packaging Metadata: {"name":"vx_h308d2e5' <<<"$notes" || fail "$program: no version note"
done
