#!/usr/bin/env bash
# The Debian package: its name, version, Depends as dpkg-shlibdeps computes
# them, Static-Built-Using for a static program, its files, its checksum
# file, and the program it installs, extracted with dpkg -x into a scratch
# root and run on the sample descriptor.
# Usage: deb_package_test.sh PACKAGE_DIR SOURCE_DIR VERSION
source "$(dirname "$0")/checks.sh"
packages=$1
source_dir=$2
version=$3

debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one .deb in $packages: ${debs[*]}"
deb=${debs[0]}
expect_checksum "$deb"
root=$scratch/root
dpkg -x "$deb" "$root"

expect_same "package name" "vx-h308d2e5" "$(dpkg-deb -f "$deb" Package)"
expect_same "package version" "$version" "$(dpkg-deb -f "$deb" Version)"
changelog_version=$(gzip -dc "$root/usr/share/doc/vx-h308d2e5/changelog.gz" | sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p')
expect_same "version of the changelog's last entry" "$version" "$changelog_version"

# Depends computed again from the extracted programs; dpkg-shlibdeps wants a
# debian/control to be run in.
mkdir -p "$scratch/shlibdeps/debian"
touch "$scratch/shlibdeps/debian/control"
shlibdeps_output=$(cd "$scratch/shlibdeps" && dpkg-shlibdeps -O "$root/usr/bin/vx_h308d2e5" "$root/usr/bin/vx_h308d2e5-lot" 2>"$scratch/shlibdeps.err") ||
  fail "dpkg-shlibdeps: $(cat "$scratch/shlibdeps.err")"
computed=$(sed -n 's/^shlibs:Depends=//p' <<<"$shlibdeps_output")
expect_same "Depends" "$computed" "$(dpkg-deb -f "$deb" Depends)"

# Static-Built-Using names, as "source (= version)", the installed source
# packages of the static C library and GCC's run-time that the compiler
# links (notices_test.sh compares it with the linker's maps).
check_static_built_using() {
  local field entry library owner
  field=$(dpkg-deb -f "$1" Static-Built-Using)
  [ -n "$field" ] || fail "a static program's package has no Static-Built-Using"
  local installed
  installed=$(dpkg-query -W -f '${source:Package} (= ${source:Version})\n' | LC_ALL=C sort -u)
  while read -r entry; do
    grep -qxF -- "$entry" <<<"$installed" || fail "Static-Built-Using names $entry, which no installed package comes from"
  done < <(tr ',' '\n' <<<"$field" | sed 's/^ *//')
  for library in libc.a libgcc.a; do
    owner=$(dpkg-query -S "$(realpath "$(${CXX:-c++} -print-file-name=$library)")" | cut -d: -f1)
    entry=$(dpkg-query -W -f '${source:Package} (= ${source:Version})' "$owner")
    [[ ", $field," == *", $entry,"* ]] || fail "Static-Built-Using \"$field\" lacks $entry, the source of $library"
  done
}

files=$(sorted_tree "$source_dir" usr/share/doc/vx-h308d2e5/ usr/bin/vx_h308d2e5 usr/bin/vx_h308d2e5-lot \
  usr/share/doc/vx-h308d2e5/LICENSE usr/share/doc/vx-h308d2e5/NEWS.md usr/share/doc/vx-h308d2e5/THIRD-PARTY-NOTICES.txt \
  usr/share/doc/vx-h308d2e5/changelog.gz usr/share/doc/vx-h308d2e5/copyright \
  usr/share/man/man1/vx_h308d2e5-lot.1.gz usr/share/man/man1/vx_h308d2e5.1.gz)
if [[ $(file -b "$root/usr/bin/vx_h308d2e5") =~ "statically linked"|"static-pie linked" ]]; then
  # A static program depends on nothing and says so to lintian.
  expect_same "Depends of a static program" "" "$computed"
  check_static_built_using "$deb"
  files=$(printf '%s\n%s\n' "$files" "usr/share/lintian/overrides/vx-h308d2e5" | LC_ALL=C sort)
else
  [ -n "$computed" ] || fail "dpkg-shlibdeps finds no dependency of a dynamically linked program"
fi
expect_same "files of the package" "$files" "$(tree_of "$root")"
expect_documents "$source_dir" "$root/usr/share/doc/vx-h308d2e5"
expect_same "manual page" "$(cat "$source_dir/doc/vx_h308d2e5.1")" "$(gzip -dc "$root/usr/share/man/man1/vx_h308d2e5.1.gz")"
expect_same "packaged program on the sample" "$sample_outcome" "$(run_on_sample "$root/usr/bin/vx_h308d2e5" "$source_dir")"
echo "Debian package as expected: $(basename "$deb"), Depends: ${computed:-none}"
