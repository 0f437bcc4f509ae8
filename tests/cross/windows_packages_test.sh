#!/usr/bin/env bash
# The Windows build's programs and .zip, under Wine: the program imports from
# the system's own DLLs only; the .zip's contents, notices and the version
# that each program carries; the .zip's checker on the sample descriptor,
# its companion beside it, and the guide's cmd loop under Wine's cmd.exe.
# Usage: windows_packages_test.sh BUILD_DIR SOURCE_DIR VERSION WINE64
source "$(dirname "$0")/../install/checks.sh"
build=$1 source_dir=$2 version=$3 wine64=$4
install_tests=$source_dir/tests/install

imports=$(x86_64-w64-mingw32-objdump -p "$build/vx_h308d2e5.exe" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
expect_same "the checker's imports" "KERNEL32.dll msvcrt.dll " "$imports"

rm -f "$build"/vx_h308d2e5-*-win64.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$build/vx_h308d2e5-$version-win64.zip
bash "$install_tests/zip_package_test.sh" "$zip" "$source_dir" "$version" "$build"
bash "$install_tests/notices_test.sh" "$build"
bash "$install_tests/version_test.sh" "$version" "$source_dir" "$build"/vx_h308d2e5*.exe

unpacked=$scratch/zip
unzip -q "$zip" -d "$unpacked"
programs=$unpacked/vx_h308d2e5-$version-win64
expect_same "the .zip's checker on the sample" "$windows_sample_outcome" \
  "$(run_on_sample "$programs/vx_h308d2e5.exe" "$source_dir" "$wine64")"

mkdir "$scratch/sample"
cp "$source_dir/examples/VX_H308D2E1.txt" "$scratch/sample/"
expect_same "the .zip's companion beside its checker" "$(printf 'sample\tpass\tOK\treleve_2026_03.dat\r')" \
  "$(cd "$scratch" && "$wine64" "$programs/vx_h308d2e5-lot.exe" -q sample)"

# The guide's cmd loop, over three data sets: one passes, one is rejected,
# one has no descriptor.
recipe=$scratch/recipe
mkdir -p "$recipe/data/a" "$recipe/data/b" "$recipe/data/c"
cp "$source_dir/examples/VX_H308D2E1.txt" "$recipe/data/a/"
printf 'x\n' >"$recipe/data/b/VX_H308D2E1.txt"
sh "$source_dir/tests/support/recipe.sh" "$source_dir" cmd_loop >"$recipe/recipe.cmd"
[ -s "$recipe/recipe.cmd" ] || fail "no recipe cmd_loop in the documents"
# cmd ends with the last check's errorlevel, 2 here: what it wrote is checked.
said=$(cd "$recipe" && WINEPATH="Z:${build//\//\\}" "$wine64" cmd.exe /c recipe.cmd | tr -d '\r') || true
records=$(tr -d '\r' <"$recipe/resultats.tsv" | LC_ALL=C sort)
# A backslash of a name is escaped in TSV: data\\a.
expected_records=$(printf '%s\t%s\t%s\t%s\n' 'data\\a' pass OK releve_2026_03.dat \
  'data\\b' reject ERREUR1 'ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU' \
  'data\\c' failure NAME_ERROR s-fileio:889)
expect_same "the cmd loop's records" "$expected_records" "$records"
expect_same "what the cmd loop said" 'data\c : non verifie' "$said"
