#!/usr/bin/env bash
# The Windows .zip: one folder holding the programs, the licence, the
# notices, the release notes and a README.txt with CR LF line ends that
# begins with the Windows quick start; the programs carry no debugging
# information, no link time, and the loader's ASLR and DEP flags.
# Usage: zip_package_test.sh ZIP SOURCE_DIR VERSION
source "$(dirname "$0")/checks.sh"
zip=$1
source_dir=$2
version=$3

top=vx_h308d2e5-$version-win64
(cd "$(dirname "$zip")" && sha256sum -c --quiet "$(basename "$zip").sha256") || fail "checksum of $(basename "$zip")"
unzip -q "$zip" -d "$scratch"
expect_same "top directories of the zip" "$top" "$(ls "$scratch")"
folder=$scratch/$top
expect_same "files of the zip" "LICENSE
NEWS.md
README.txt
THIRD-PARTY-NOTICES.txt
vx_h308d2e5.exe" "$(tree_of "$folder" | grep -v '^vx_h308d2e5-lot\.exe$')"
cmp "$source_dir/LICENSE" "$folder/LICENSE" || fail "LICENSE differs"
cmp "$source_dir/THIRD-PARTY-NOTICES.txt" "$folder/THIRD-PARTY-NOTICES.txt" || fail "the notices differ"

readme=$folder/README.txt
lines=$(tr -cd '\n' <"$readme" | wc -c)
crlf=$(grep -c $'\r$' "$readme" || true)
expect_same "lines of README.txt ended by CR LF" "$lines" "$crlf"
[ "$(tail -c 2 "$readme" | od -An -c | tr -d ' ')" == '\r\n' ] || fail "README.txt does not end with CR LF"
expect_same "first line of README.txt" "vx_h308d2e5 for Windows -- quick start" "$(head -n 1 "$readme" | tr -d '\r')"
for needed in "From cmd:" "From PowerShell:" "%ERRORLEVEL%" '$LASTEXITCODE' "What the exit status means:"; do
  grep -qF -- "$needed" "$readme" || fail "README.txt's quick start lacks \"$needed\""
done

for program in "$folder"/*.exe; do
  headers=$(x86_64-w64-mingw32-objdump -h -p "$program")
  ! grep -q ' \.debug_' <<<"$headers" || fail "$program holds debugging information"
  grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970$' <<<"$headers" || fail "$program records a link time"
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -q "^[[:space:]]*$flag\$" <<<"$headers" || fail "$program lacks $flag"
  done
done
echo "zip as expected: $(basename "$zip")"
