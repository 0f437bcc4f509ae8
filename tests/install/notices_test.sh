#!/usr/bin/env bash
# The notices name what the linker's maps of the programs show linked in, and
# nothing else: each file linked from outside the build, with its count of
# members, the Debian package that holds it and no library that is not in
# the maps (libstdc++, libssp, winpthreads were once named without being
# linked). With a Debian package: its Static-Built-Using is the list's
# sources (none for a dynamic link), and it ships these notices and a
# copyright file that names the same files and says how they are linked.
# Usage: notices_test.sh BUILD_DIR [PACKAGE_DIR]
source "$(dirname "$0")/checks.sh"
build=$(cd "$1" && pwd -P)
deb=""
[ -z "${2:-}" ] || deb=$(ls "$2"/*.deb)
notices=$build/packaging/THIRD-PARTY-NOTICES.txt
[ -f "$notices" ] || fail "no notices in $build/packaging"

# What the maps show, read here on its own: "file members" a line, and the
# paths, for the owners.
maps=("$build"/link-maps/vx_h308d2e5.map "$build"/link-maps/vx_h308d2e5-lot.map)
for map in "${maps[@]}"; do [ -f "$map" ] || fail "no link map $map"; done
linked=$(awk -v build="$build/" '
  /^Archive member included/ { section = "archive"; next }
  /^(Discarded input sections|Memory Configuration)/ { section = "" }
  /^Linker script and memory map/ { section = "loads" }
  section == "archive" && /^\/[^(]*\.a\(.*\)$/ { path = $0; sub(/\(.*/, "", path); member = $0; sub(/^[^(]*\(/, "", member)
    if (index(path, build) != 1) print path "\t" member }
  section == "loads" && /^LOAD \/.*\.(o|obj)$/ { path = $2; if (index(path, build) != 1) print path "\t" path }' "${maps[@]}" |
  while IFS=$'\t' read -r path member; do printf '%s\t%s\n' "$(realpath -m "$path")" "$member"; done | LC_ALL=C sort -u)
[ -n "$linked" ] || fail "the maps show nothing linked from outside the build"
from_maps=$(cut -f1 <<<"$linked" | xargs -n1 basename | LC_ALL=C sort | uniq -c | awk '{ print $2, $1 }')
listed=$(sed -n 's/^    \([^ ]*\) (\([0-9]*\) linked): .*/\1 \2/p' "$notices" | LC_ALL=C sort)
expect_same "files and members linked, in the notices and in the maps" "$from_maps" "$listed"

# The shared libraries that an ELF program needs, which a dynamic link's
# notices name and do not ship.
needed=""
for program in "$build"/vx_h308d2e5 "$build"/vx_h308d2e5-lot; do
  [ -f "$program" ] || continue
  needed+=$(objdump -p "$program" | sed -n 's/^ *NEEDED *//p')$'\n'
done
needed=$(grep . <<<"$needed" | LC_ALL=C sort -u | paste -sd, - | sed 's/,/, /g' || true)
if [ -n "$needed" ]; then
  grep -qF "the shared libraries $needed," <<<"$(tr -s ' \n' ' ' <"$notices")" ||
    fail "the notices do not name the shared libraries the programs need: $needed"
else
  ! grep -q 'linked dynamically' "$notices" || fail "the notices of static programs say they are linked dynamically"
fi
for library in 'libstdc++' libsupc++ libssp winpthread; do
  if ! grep -qF "$library" <<<"$from_maps$needed" && grep -qiF "$library" "$notices"; then
    fail "the notices name $library, which is not linked: $(grep -niF "$library" "$notices" | head -n 3)"
  fi
done

# Each file's package, as the notices name it, holds the file.
if command -v dpkg-query >/dev/null; then
  while read -r path; do
    name=$(basename "$path")
    owner=$(dpkg-query -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1) || true
    [ -n "$owner" ] || owner=$(dpkg-query -S "$(realpath "$path")" | head -n 1 | cut -d: -f1)
    grep -q "^    $name ([0-9]* linked): $owner (" "$notices" || fail "the notices do not name $owner as the package of $name"
  done < <(cut -f1 <<<"$linked" | LC_ALL=C sort -u)
fi
sources=$(sed -n 's/^        built from \(.*\)$/\1/p' "$notices" | LC_ALL=C sort -u)

if [ -n "$deb" ]; then
  dpkg-deb -x "$deb" "$scratch/root"
  doc=$scratch/root/usr/share/doc/vx-h308d2e5
  cmp "$notices" "$doc/THIRD-PARTY-NOTICES.txt" || fail "the package's notices are not the build's"
  field=$(dpkg-deb -f "$deb" Static-Built-Using)
  if grep -q ' linked dynamically ' "$doc/copyright"; then
    expect_same "Static-Built-Using of a dynamic link" "" "$field"
  else
    grep -q ' linked statically' "$doc/copyright" || fail "the copyright file does not say how the programs are linked"
    expect_same "Static-Built-Using against the notices' sources" "$sources" \
      "$(tr ',' '\n' <<<"$field" | sed 's/^ *//' | LC_ALL=C sort -u)"
  fi
  for name in $(cut -d' ' -f1 <<<"$from_maps"); do
    grep -qF -- "$name" "$doc/copyright" || fail "the copyright file does not name $name"
  done
fi
echo "notices as linked: $(wc -l <<<"$from_maps") files from $(wc -l <<<"$sources") source packages"
