#!/usr/bin/env bash
# cmake --install puts the program, its manual page, the README and the guides, the licence,
# the third-party notices and the release notes where the GNU conventions say, under --prefix and under DESTDIR, and nothing else:
# no test program, no fuzz target.
# Usage: install_tree_test.sh BUILD_DIR SOURCE_DIR
source "$(dirname "$0")/checks.sh"
build=$1
source_dir=$2

expected_tree=$(sorted_tree "$source_dir" share/doc/vx_h308d2e5/ bin/vx_h308d2e5 bin/vx_h308d2e5-lot \
  share/doc/vx_h308d2e5/LICENSE share/doc/vx_h308d2e5/NEWS.md share/doc/vx_h308d2e5/THIRD-PARTY-NOTICES.txt \
  share/man/man1/vx_h308d2e5-lot.1.gz share/man/man1/vx_h308d2e5.1.gz)

check_tree() {
  local root=$1
  expect_same "files installed under $root" "$expected_tree" "$(tree_of "$root")"
  expect_same "installed program on the sample" "$sample_outcome" "$(run_on_sample "$root/bin/vx_h308d2e5" "$source_dir")"
  # The companion finds the checker installed beside it.
  mkdir -p "$root/../lot_sample" && cp "$source_dir/examples/VX_H308D2E1.txt" "$root/../lot_sample/"
  expect_same "installed companion on the sample" "$(printf 'lot_sample\tpass\tOK\treleve_2026_03.dat')" \
    "$(cd "$root/.." && "$root/bin/vx_h308d2e5-lot" -q lot_sample)"
  expect_same "installed manual page" "$(cat "$source_dir/doc/vx_h308d2e5.1")" "$(gzip -dc "$root/share/man/man1/vx_h308d2e5.1.gz")"
  for document in LICENSE NEWS.md; do
    cmp "$source_dir/$document" "$root/share/doc/vx_h308d2e5/$document" || fail "installed $document differs"
  done
  expect_documents "$source_dir" "$root/share/doc/vx_h308d2e5"
  cmp "$build/packaging/THIRD-PARTY-NOTICES.txt" "$root/share/doc/vx_h308d2e5/THIRD-PARTY-NOTICES.txt" ||
    fail "installed notices are not the build's"
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix"

DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /opt/vx >/dev/null
expect_same "directories under DESTDIR" "opt" "$(ls "$scratch/destdir")"
check_tree "$scratch/destdir/opt/vx"
echo "install tree as expected"
