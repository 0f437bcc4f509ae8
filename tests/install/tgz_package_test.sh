#!/usr/bin/env bash
# The .tar.gz package: one top directory named after the package and its
# version, holding the install tree, whose program runs on the sample; its
# checksum file beside it.
# Usage: tgz_package_test.sh PACKAGE_DIR SOURCE_DIR VERSION
source "$(dirname "$0")/checks.sh"
packages=$1
source_dir=$2
version=$3

top=vx_h308d2e5-$version-Linux
archive=$packages/$top.tar.gz
[ -f "$archive" ] || fail "no $top.tar.gz in $packages: $(ls "$packages")"
tar -xzf "$archive" -C "$scratch"
expect_same "top directories of the archive" "$top" "$(ls "$scratch")"
expect_checksum "$archive"
expect_same "files of the archive" "$(sorted_tree "$source_dir" share/doc/vx_h308d2e5/ bin/vx_h308d2e5 bin/vx_h308d2e5-lot \
  share/doc/vx_h308d2e5/LICENSE share/doc/vx_h308d2e5/NEWS.md share/doc/vx_h308d2e5/THIRD-PARTY-NOTICES.txt \
  share/man/man1/vx_h308d2e5-lot.1.gz share/man/man1/vx_h308d2e5.1.gz)" "$(tree_of "$scratch/$top")"
expect_documents "$source_dir" "$scratch/$top/share/doc/vx_h308d2e5"
expect_same "archived program on the sample" "$sample_outcome" "$(run_on_sample "$scratch/$top/bin/vx_h308d2e5" "$source_dir")"
echo "archive as expected: $top.tar.gz"
