#!/usr/bin/env bash
# One version everywhere: project()'s, the Debian changelog's latest entry,
# the release notes' latest heading, each manual page's footer (.TH), and
# what each program carries: the ELF note of a POSIX program (readelf -n),
# the version resource of a Windows one (read back with windres).
# Usage: version_test.sh VERSION SOURCE_DIR PROGRAM...
source "$(dirname "$0")/checks.sh"
version=$1
source_dir=$2
shift 2
[ $# -gt 0 ] || fail "no program to check"

changelog=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$source_dir/packaging/debian/changelog")
expect_same "version of the changelog's latest entry" "$version" "$changelog"
# Changes not yet released gather under "## Unreleased", above the latest release.
news=$(sed -n 's/^## \([^ ]*\).*/\1/p' "$source_dir/NEWS.md" | grep -vx Unreleased | head -n 1)
expect_same "version of NEWS.md's latest heading" "$version" "$news"

pages=("$source_dir"/doc/*.1)
for page in "${pages[@]}"; do
  footer=$(sed -n 's/^\.TH [^ ]* [0-9] [^ ]* "\([^"]*\)".*/\1/p' "$page")
  expect_same "footer of $(basename "$page")" "vx_h308d2e5 $version" "$footer"
done

for program in "$@"; do
  name=$(basename "$program" .exe)
  case $program in
    *.exe)
      resource=$(x86_64-w64-mingw32-windres -i "$program" -O rc) || fail "no resource in $program"
      for field in FileVersion ProductVersion; do
        expect_same "$field of $name.exe" "$version" "$(sed -n "s/^ *VALUE \"$field\", \"\(.*\)\"\$/\1/p" <<<"$resource")"
      done
      numbers=$(tr . , <<<"$version"),0
      expect_same "FILEVERSION of $name.exe" "${numbers//,/, }" "$(sed -n 's/^ *FILEVERSION //p' <<<"$resource")"
      grep -q '^ *VALUE "FileDescription", ".\+"$' <<<"$resource" || fail "$name.exe has no file description"
      ;;
    *)
      note=$(readelf -n "$program" | sed -n 's/^ *Packaging Metadata: //p')
      expect_same "version note of $name" "{\"name\":\"vx_h308d2e5\",\"version\":\"$version\"}" "$note"
      ;;
  esac
done
echo "version $version in the changelog, NEWS.md, ${#pages[@]} manual page(s) and $# program(s)"
