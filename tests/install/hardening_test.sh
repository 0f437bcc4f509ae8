#!/usr/bin/env bash
# The programs are hardened as distributions build theirs. hardening-check
# (devscripts) passes on each installed program; for a static program the
# checks that read the symbols left to the dynamic loader (stack protector,
# fortified calls) see nothing, and no program here can carry the
# processor's control-flow marks, since the C library's start files of the
# distribution have none (the linker keeps a mark only when every object has
# it). Those three are checked on what the program is made of instead: the
# flags of every unit of the program's own code, as the build compiled it,
# the fortification that the program's flags give with this compiler and C
# library, and the flags written for the benchmark's C floor, which must be
# the program's. The sanitizer builds link dynamically and leave the
# fortified calls out, as their flags file says. Skipped (77) without
# hardening-check or readelf, or in a build with -DVX_HARDEN=OFF.
# Usage: hardening_test.sh FLAGS_FILE PACKAGE_DIR COMPILE_COMMANDS
source "$(dirname "$0")/checks.sh"
flags_file=$1
packages=$2
compile_commands=$3

command -v hardening-check >/dev/null || { echo "hardening-check not installed: skipped"; exit 77; }
command -v readelf >/dev/null || { echo "readelf not installed: skipped"; exit 77; }
source "$flags_file"
[ -n "$VX_C_FLAGS" ] && [ -n "$VX_LINK_FLAGS" ] || fail "$flags_file defines no flags"
has_flag() { [[ " $1 " == *" $2 "* ]]; }
has_flag "$VX_C_FLAGS" -fstack-protector-strong || { echo "an unhardened build: skipped"; exit 77; }
fortified=false
has_flag "$VX_C_FLAGS" -D_FORTIFY_SOURCE=3 && fortified=true
if has_flag "$VX_LINK_FLAGS" -static-pie; then linked="static-pie linked"; else linked="dynamically linked"; fi

# The programs as the Debian package installs them.
dpkg -x "$(ls "$packages"/*.deb)" "$scratch/root"
for program in "$scratch/root/usr/bin"/*; do
  skips=(--nocfprotection)
  kind=$(file -b "$program")
  [[ $kind == *"static-pie linked"* ]] && skips+=(--nostackprotector --nofortify)
  $fortified || skips+=(--nofortify)
  report=$(hardening-check "${skips[@]}" "$program") || fail "hardening-check on $program:"$'\n'"$report"
  [[ $kind == *"pie executable"*"$linked"* ]] || fail "$program is not a $linked PIE: $kind"
  readelf -dW "$program" | grep -Eq '\(FLAGS_1\).*\bNOW\b.*\bPIE\b' || fail "$program lacks the PIE and NOW flags"
  echo "$report"
done

# Every unit of the programs' own code (the targets outside tests/, whose
# objects the programs are linked from) was compiled with each option of the
# flags file, as the build's compile commands say: every build type has
# them, with or without debugging information. A unit's target is told by
# where its object goes (-o, from the entry's directory): Makefiles run each
# compile in its target's folder, Ninja runs them all at the top.
[ -f "$compile_commands" ] || fail "no compile commands: $compile_commands"
build_root=$(cd "$(dirname "$compile_commands")" && pwd -P)
commands=$(awk -v tests="$build_root/tests" '
  /^  "directory": / { directory = $0; sub(/^  "directory": "/, "", directory); sub(/",$/, "", directory) }
  /^  "command": / {
    if (!match($0, / -o [^ ]+/)) next
    object = substr($0, RSTART + 4, RLENGTH - 4)
    if (substr(object, 1, 1) != "/") object = directory "/" object
    if (index(object, tests "/") != 1) print
  }' "$compile_commands")
units=$(grep -c . <<<"$commands" || true)
[ "$units" -gt 0 ] || fail "$compile_commands lists no unit of the programs' own code"
for flag in $VX_C_FLAGS; do
  missing=$(grep -vc -- " ${flag}\( \|\"\)" <<<"$commands" || true)
  [ "$missing" -eq 0 ] || fail "$missing of the $units units of the programs' code were compiled without $flag"
done
echo "each of the $units units of the programs' code compiled with $VX_C_FLAGS"

# The fortification level that the program's compile flags give: glibc
# lowers it, with a warning, where the compiler cannot support it.
$fortified || { echo "hardened, without fortified calls: $VX_C_FLAGS; $VX_LINK_FLAGS"; exit 0; }
probe=$scratch/probe.cpp
printf '#include <cstring>\n' >"$probe"
# shellcheck disable=SC2086
level=$(${CXX:-c++} $VX_C_FLAGS -E -dM "$probe" | sed -n 's/^#define __USE_FORTIFY_LEVEL //p')
expect_same "fortification level of the program's flags" 3 "$level"
echo "hardened: $VX_C_FLAGS; $VX_LINK_FLAGS"
