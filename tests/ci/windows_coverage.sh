#!/usr/bin/env bash
# On demand, not in CI: the Windows build with --coverage, its unit tables,
# the end-to-end suite and its own fault and limit tables run under Wine
# (which writes the .gcda files at their Unix names, through its Z: drive),
# then measured by gcovr with MinGW's gcov: platform/windows/ and the
# Windows-only branches of the other rooms. A text summary here, the
# annotated report in build-windows-coverage/coverage/index.html. Measures
# only: no gate. Counters of runs that end by _exit or by a fault are not
# written (the Windows file set has no coverage seam).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null
root=$PWD
build=build
windows_build=$root/build-windows-coverage
cmake --preset ci-default
cmake --build --preset ci-default --target vx_e2e_tests vx_windows_e2e_tests
cmake --preset windows-coverage
cmake --build --preset windows-coverage
find "$windows_build" -name '*.gcda' -delete

wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vx_wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
stop_wine() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
"$wine64" wineboot --init </dev/null >/dev/null 2>&1
"$wineserver" -w
"$wineserver" -p
"$wine64" cmd.exe /c exit </dev/null >/dev/null 2>&1

# The tables' failures are the Windows stage's to judge (tests/ci/windows.sh):
# here a failing table is reported and measured all the same.
status=0
"$wine64" "$windows_build/tests/windows/vx_windows_unit_tests.exe" >/dev/null || status=1
export VX_TARGET=windows VX_PROGRAM_WRAPPER=$wine64 VX_CHECKER=$windows_build/vx_h308d2e5.exe
export VX_FAULT_CHILD=$windows_build/tests/windows/vx_fault_child.exe
export VX_WHERE_LAUNCHER=$windows_build/tests/windows/vx_where_launcher.exe
"$build/tests/vx_e2e_tests" >/dev/null || status=1
"$build/tests/vx_windows_e2e_tests" >/dev/null || status=1
[ "$status" = 0 ] || echo "windows_coverage.sh: a table failed; tests/ci/windows.sh tells which" >&2

mkdir -p "$windows_build/coverage"
gcovr --root "$root" --object-directory "$windows_build" --gcov-executable x86_64-w64-mingw32-gcov \
  --filter "$root/(check|text_io|failures|json|lot|platform)/" --exclude "$root/platform/(posix|linux|musl)/" \
  --exclude-unreachable-branches --exclude-throw-branches -j 4 \
  --html-details "$windows_build/coverage/index.html" --print-summary "$windows_build"
gcovr --root "$root" --object-directory "$windows_build" --gcov-executable x86_64-w64-mingw32-gcov \
  --filter "$root/platform/windows/" --exclude-unreachable-branches -j 4 --txt - "$windows_build" | tail -3
echo "windows_coverage.sh: the annotated report is $windows_build/coverage/index.html"
