#!/usr/bin/env bash
# The musl build's .tar.gz: its checksum, the same bytes when made again, the
# documents, the notices that the build made from its link maps (musl and
# libgcc, nothing else), and its checker in an empty root.
# Usage: musl_package_test.sh BUILD_DIR SOURCE_DIR VERSION
source "$(dirname "$0")/../install/checks.sh"
build=$1 source_dir=$2 version=$3
name=vx_h308d2e5-$version-x86_64-linux-musl

rm -f "$build/$name.tar.gz" "$build/$name.tar.gz.sha256"
(cd "$build" && cpack -G TGZ >/dev/null)
expect_checksum "$build/$name.tar.gz"
first=$(cat "$build/$name.tar.gz.sha256")
(cd "$build" && cpack -G TGZ >/dev/null)
expect_same "$name.tar.gz made again" "$first" "$(cat "$build/$name.tar.gz.sha256")"

tar -xzf "$build/$name.tar.gz" -C "$scratch"
docs=$scratch/$name/share/doc/vx_h308d2e5
for document in LICENSE NEWS.md README.md doc/GUIDE.md doc/FAQ.md doc/platforms.md THIRD-PARTY-NOTICES.txt musl-copyright; do
  [ -s "$docs/$document" ] || fail "$name.tar.gz lacks $document"
done
bash "$source_dir/tests/install/notices_test.sh" "$build"
cmp "$build/packaging/THIRD-PARTY-NOTICES.txt" "$docs/THIRD-PARTY-NOTICES.txt" || fail "the package's notices are not the build's"
notices=$(cat "$docs/THIRD-PARTY-NOTICES.txt")
grep -q 'GCC Runtime Library Exception' <<<"$notices" && grep -q '^musl, the C library' <<<"$notices" &&
  ! grep -q 'GNU C Library (glibc)' <<<"$notices" || fail "the notices are not musl's and libgcc's"
bash "$source_dir/tests/musl/empty_root_test.sh" "$scratch/$name/bin/vx_h308d2e5"
