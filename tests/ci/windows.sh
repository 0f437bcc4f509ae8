#!/usr/bin/env bash
# The Windows build: cross-built with MinGW-w64 and tested under Wine in a
# throw-away prefix. Runs the Windows platform layer's unit tables, the
# end-to-end suite (the same cases as the POSIX build's, the expected bytes
# derived for Windows where the tests state them), and the Windows build's
# own fault and limit tables. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Nothing here reads standard input; CI may give none, and a closed one would
# be handed to whatever file Wine or a test opens next.
exec </dev/null

bash tests/ci/setup.sh

# The end-to-end programs run on this machine and start the Windows ones.
# The trees are those of the presets "default" and "windows" (CMakePresets.json).
build=build
cmake --preset ci-default
cmake --build --preset ci-default -j"$(nproc)" --target vx_e2e_tests vx_windows_e2e_tests

windows_build=build-windows
cmake --preset ci-windows
cmake --build --preset ci-windows -j"$(nproc)"
windows_programs=$(realpath "$windows_build")
checker=$windows_programs/vx_h308d2e5.exe
fault_child=$windows_programs/tests/windows/vx_fault_child.exe

# The program runs alone: it imports from the system's own DLLs only.
imports=$(x86_64-w64-mingw32-objdump -p "$checker" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
if [ "$imports" != "KERNEL32.dll msvcrt.dll " ]; then
  echo "windows.sh: $checker imports $imports" >&2
  exit 1
fi

# Wine's own messages (fixme:, err:, the wine32 hint of /usr/bin/wine) stay
# out of what the programs write; no crash debugger, no Mono or Gecko
# installer, no window.
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vx_wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# The stage's own files (logs, unpacked packages, the recipe's tree) in one
# directory of mktemp's, removed with the prefix however the stage ends.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vx_windows.XXXXXX")
stop_wine() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$scratch"
}
trap stop_wine EXIT

# One warm prefix for every run: booted once, its server kept, and Wine's
# helper processes started now, with no pipe of a test as their output,
# which they would otherwise hold open for as long as the server lives.
"$wine64" wineboot --init </dev/null >/dev/null 2>&1
"$wineserver" -w
"$wineserver" -p
"$wine64" cmd.exe /c exit </dev/null >/dev/null 2>&1

echo "== Windows platform layer, unit tables"
"$wine64" "$windows_programs/tests/windows/vx_windows_unit_tests.exe"

# Each run waits mostly on Wine's start-up, not on the processor: shards of
# a suite run side by side, their outputs shown one after the other.
shards=4
run_sharded() {
  local logs=() pids=() failed=0 i
  for ((i = 0; i < shards; i++)); do
    logs+=("$(mktemp "$scratch/log.XXXXXX")")
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$@" >"${logs[i]}" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < shards; i++)); do
    wait "${pids[i]}" || failed=1
    cat "${logs[i]}"
    rm -f "${logs[i]}"
  done
  return "$failed"
}

echo "== end-to-end suite on the Windows build"
export VX_TARGET=windows VX_PROGRAM_WRAPPER=$wine64 VX_CHECKER=$checker VX_FAULT_CHILD=$fault_child
export VX_WHERE_LAUNCHER=$windows_programs/tests/windows/vx_where_launcher.exe
run_sharded "$build/tests/vx_e2e_tests"

echo "== the Windows build's fault and limit tables"
run_sharded "$build/tests/vx_windows_e2e_tests"

echo "== the Windows package: the .zip's program on the sample descriptor"
(cd "$windows_build" && cpack -G ZIP >/dev/null)
package_dir=$(mktemp -d "$scratch/package.XXXXXX")
unzip -q "$windows_build"/vx_h308d2e5-*-win64.zip -d "$package_dir"
cp examples/VX_H308D2E1.txt "$package_dir"/
expected=$(printf 'Debut d'"'"'execution du programme Ada VX_H308D2E5\r\nNom du fichier = releve_2026_03.dat\r\nFin   d'"'"'execution du programme Ada VX_H308D2E5\r\n' | od -c)
got=$(cd "$package_dir" && "$wine64" vx_h308d2e5-*-win64/vx_h308d2e5.exe | od -c)
rm -rf "$package_dir"
if [ "$got" != "$expected" ]; then
  echo "windows.sh: the packaged program wrote:" >&2
  echo "$got" >&2
  exit 1
fi

echo "== the Windows package's contents, and the version that each program carries"
version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
bash tests/install/zip_package_test.sh "$(ls "$windows_build"/vx_h308d2e5-*-win64.zip)" "$PWD" "$version" "$windows_build"
bash tests/install/notices_test.sh "$windows_build"
bash tests/install/version_test.sh "$version" "$PWD" "$windows_build"/vx_h308d2e5*.exe

# --- the batch companion on Windows ------------------------------------------
echo "== the batch companion's suite on the Windows build"
cmake --build --preset ci-default -j"$(nproc)" --target vx_lot_tests
export VX_LOT=$windows_programs/vx_h308d2e5-lot.exe
run_sharded "$build/tests/vx_lot_tests"

echo "== the guide's cmd loop under Wine's cmd.exe"
recipe_dir=$(mktemp -d "$scratch/recipe.XXXXXX")
mkdir -p "$recipe_dir/data/a" "$recipe_dir/data/b" "$recipe_dir/data/c"
cp examples/VX_H308D2E1.txt "$recipe_dir/data/a/"
printf 'x\n' >"$recipe_dir/data/b/VX_H308D2E1.txt"
sh tests/support/recipe.sh "$PWD" cmd_loop >"$recipe_dir/recipe.cmd"
[ -s "$recipe_dir/recipe.cmd" ] || { echo "windows.sh: no recipe cmd_loop in the documents" >&2; exit 1; }
# cmd ends with the last check's errorlevel, 2 here: what it wrote is checked.
said=$(cd "$recipe_dir" && WINEPATH="Z:${windows_programs//\//\\}" "$wine64" cmd.exe /c recipe.cmd | tr -d '\r') || true
records=$(tr -d '\r' <"$recipe_dir/resultats.tsv" | LC_ALL=C sort)
rm -rf "$recipe_dir"
# A backslash of a name is escaped in TSV: data\\a.
expected_records=$(printf '%s\t%s\t%s\t%s\n' 'data\\a' pass OK releve_2026_03.dat \
  'data\\b' reject ERREUR1 'ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU' \
  'data\\c' failure NAME_ERROR s-fileio:889)
if [ "$records" != "$expected_records" ] || [ "$said" != 'data\c : non verifie' ]; then
  echo "windows.sh: the cmd loop wrote:" >&2
  printf '%s\n--- and said:\n%s\n' "$records" "$said" >&2
  exit 1
fi

echo "== the Windows package: the .zip's companion beside its checker"
package_dir=$(mktemp -d "$scratch/package.XXXXXX")
unzip -q "$windows_build"/vx_h308d2e5-*-win64.zip -d "$package_dir"
mkdir "$package_dir/sample"
cp examples/VX_H308D2E1.txt "$package_dir/sample/"
got=$(cd "$package_dir" && "$wine64" vx_h308d2e5-*-win64/vx_h308d2e5-lot.exe -q sample | od -c)
rm -rf "$package_dir"
expected=$(printf 'sample\tpass\tOK\treleve_2026_03.dat\r\n' | od -c)
if [ "$got" != "$expected" ]; then
  echo "windows.sh: the packaged companion wrote:" >&2
  echo "$got" >&2
  exit 1
fi
