#!/usr/bin/env bash
# The Windows .zip: one folder holding the programs, both manual pages as
# plain text, the licence, the notices of the build's link, the release
# notes, a README.txt that begins with the Windows quick start and the guides
# in doc\, every text file with CR LF line ends, README.txt and the guides
# marked as UTF-8 (a byte order mark); the programs stripped of their symbols, with no link time and
# the loader's ASLR and DEP flags.
# Usage: zip_package_test.sh ZIP SOURCE_DIR VERSION BUILD_DIR
source "$(dirname "$0")/checks.sh"
zip=$1
source_dir=$2
version=$3
build=$4

top=vx_h308d2e5-$version-win64
(cd "$(dirname "$zip")" && sha256sum -c --quiet "$(basename "$zip").sha256") || fail "checksum of $(basename "$zip")"
unzip -q "$zip" -d "$scratch"
expect_same "top directories of the zip" "$top" "$(ls "$scratch")"
folder=$scratch/$top
# The documents besides README.txt, UTF-8 and so marked: the guides in doc/,
# SECURITY.md once the sources have one.
marked=$(shipped_documents "$source_dir" | grep -vx README.md)
expect_same "files of the zip" "$(printf '%s\n' LICENSE NEWS.md README.txt THIRD-PARTY-NOTICES.txt $marked \
  vx_h308d2e5-lot.exe vx_h308d2e5-lot.txt vx_h308d2e5.exe vx_h308d2e5.txt | LC_ALL=C sort)" "$(tree_of "$folder")"

# Each text file: the source's text (or the build's), with CR LF.
without_cr() { tr -d '\r' <"$1"; }
for text in LICENSE NEWS.md THIRD-PARTY-NOTICES.txt README.txt vx_h308d2e5.txt vx_h308d2e5-lot.txt $marked; do
  file=$folder/$text
  lines=$(tr -cd '\n' <"$file" | wc -c)
  crlf=$(grep -c $'\r$' "$file" || true)
  expect_same "lines of $text ended by CR LF" "$lines" "$crlf"
  [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" == '\r\n' ] || fail "$text does not end with CR LF"
  ! grep -q $'\b' "$file" || fail "$text holds backspaces (a terminal's bold or underline)"
  if [ "$text" != README.txt ] && ! grep -qxF -- "$text" <<<"$marked" && LC_ALL=C grep -q '[^[:print:][:space:]]' "$file"; then
    fail "$text is not plain ASCII: $(LC_ALL=C grep -n '[^[:print:][:space:]]' "$file" | head -n 2)"
  fi
done
cmp <(cat "$source_dir/LICENSE") <(without_cr "$folder/LICENSE") || fail "LICENSE differs from the source's"
cmp <(cat "$source_dir/NEWS.md") <(without_cr "$folder/NEWS.md") || fail "NEWS.md differs from the source's"
for text in $marked; do
  [ "$(head -c 3 "$folder/$text" | od -An -tx1 | tr -d ' ')" == efbbbf ] || fail "$text is not marked as UTF-8"
  cmp <(cat "$source_dir/$text") <(without_cr "$folder/$text" | tail -c +4) || fail "$text differs from the source's"
done
cmp "$build/packaging/THIRD-PARTY-NOTICES.txt" <(without_cr "$folder/THIRD-PARTY-NOTICES.txt") ||
  fail "the notices are not those of the build's link"
for page in vx_h308d2e5 vx_h308d2e5-lot; do
  grep -q "^NAME" "$folder/$page.txt" && grep -q "^SEE ALSO" "$folder/$page.txt" ||
    fail "$page.txt is not the manual page as text: $(head -n 3 "$folder/$page.txt")"
  grep -qF "vx_h308d2e5 $version" "$folder/$page.txt" || fail "$page.txt does not carry the version $version"
done

readme=$folder/README.txt
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" == efbbbf ] ||
  LC_ALL=C ! grep -q '[^[:print:][:space:]]' "$readme" || fail "README.txt is UTF-8 without a byte order mark"
expect_same "first line of README.txt" "vx_h308d2e5 for Windows -- quick start" "$(head -n 1 "$readme" | tr -d '\r' | sed 's/^\xef\xbb\xbf//')"
for needed in "From cmd:" "From PowerShell:" "%ERRORLEVEL%" '$LASTEXITCODE' "What the exit status means:" \
  "vx_h308d2e5-lot.exe" "vx_h308d2e5.txt" "vx_h308d2e5-lot.txt"; do
  grep -qF -- "$needed" "$readme" || fail "README.txt's quick start lacks \"$needed\""
done

for program in "$folder"/*.exe; do
  headers=$(x86_64-w64-mingw32-objdump -h -p "$program")
  ! grep -q ' \.debug_' <<<"$headers" || fail "$program holds debugging information"
  symbols=$(x86_64-w64-mingw32-objdump -t "$program" | grep -c '^\[' || true)
  expect_same "symbols left in $(basename "$program")" 0 "$symbols"
  grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970$' <<<"$headers" || fail "$program records a link time"
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -q "^[[:space:]]*$flag\$" <<<"$headers" || fail "$program lacks $flag"
  done
done
echo "zip as expected: $(basename "$zip")"
