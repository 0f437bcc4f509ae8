#!/usr/bin/env bash
# The musl build (cmake --preset musl, in build-musl): both programs and the
# test programs that need no C++ library, static PIEs against musl. GoogleTest
# needs the C++ library, which Debian builds for glibc only, so this
# machine's glibc-built drivers run the musl programs: the end-to-end table
# and the fault table (the checker and the fault program), the companion's
# tables (the musl companion starting the musl checker beside it), and the
# injected-failure sweeps of whole runs (the countdowns of writes, reads,
# push-backs and allocations, the data-segment limit); the read-ahead
# seam's contract, a program of its own; the whole-run fuzz corpus against
# the glibc checker's bytes (the fuzz harnesses need the C++ library). Then the hardening of both
# programs, the .tar.gz, and runs of the checker in an empty root.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

bash tests/ci/setup.sh

# The glibc-built tables come from the tree of the preset "default".
build=build
cmake --preset ci-default
cmake --build --preset ci-default -j"$(nproc)" --target vx_h308d2e5 vx_e2e_tests vx_lot_tests vx_inject_tests

cmake --preset ci-musl
cmake --build --preset ci-musl -j"$(nproc)"
musl=$(realpath build-musl)

export VX_CHECKER=$musl/vx_h308d2e5 VX_LOT=$musl/vx_h308d2e5-lot VX_FAULT_CHILD=$musl/tests/vx_fault_child
export VX_INJECTED_CHECKER=$musl/tests/vx_h308d2e5_injected
export VX_INJECTED_BYTEWISE_CHECKER=$musl/tests/vx_h308d2e5_injected_bytewise

echo "== musl: the read-ahead seam's contract, on musl's <stdio_ext.h> calls"
"$musl/tests/vx_read_ahead_plain"
echo "== musl: the heap's contract, on the musl build's own heap"
"$musl/tests/vx_heap_plain"

echo "== musl: end-to-end and fault tables, the companion"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" -L 'e2e|lot'
echo "== musl: the whole-run fuzz corpus, byte for byte as the glibc checker"
bash tests/musl/corpus_runs_test.sh "$build/vx_h308d2e5" "$VX_CHECKER"
echo "== musl: injected failures in whole runs"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" -L inject -R '^program_'

echo "== musl: static PIE, hardened, no C library around it"
# Each tool's whole output first: grep -q leaves a pipe early, which
# pipefail would count against the tool.
for program in "$VX_CHECKER" "$VX_LOT"; do
  fail() { echo "musl.sh: $program: $1" >&2; exit 1; }
  kind=$(file -b "$program") segments=$(readelf -lW "$program") dynamic=$(readelf -dW "$program")
  symbols=$(nm "$program") notes=$(readelf -n "$program")
  grep -q 'static-pie linked' <<<"$kind" || fail "$kind"
  grep -q INTERP <<<"$segments" && fail "names a program interpreter"
  grep -q GNU_RELRO <<<"$segments" || fail "no RELRO segment"
  grep -q 'FLAGS_1.*NOW' <<<"$dynamic" || fail "not bound at once"
  grep -q ' __stack_chk_fail$' <<<"$symbols" || fail "no stack protector"
  grep -q 'Packaging Metadata: {"name":"vx_h308d2e5' <<<"$notes" || fail "no version note"
done
bash tests/musl/empty_root_test.sh "$VX_CHECKER"

echo "== musl: the .tar.gz, its checksum, notices and program"
version=$(sed -n 's/^project(vx_h308d2e5 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=vx_h308d2e5-$version-x86_64-linux-musl
rm -f "$musl/$name.tar.gz" "$musl/$name.tar.gz.sha256"
(cd "$musl" && cpack -G TGZ >/dev/null && sha256sum -c "$name.tar.gz.sha256" >/dev/null)
first=$(cat "$musl/$name.tar.gz.sha256")
(cd "$musl" && cpack -G TGZ >/dev/null)
[ "$(cat "$musl/$name.tar.gz.sha256")" = "$first" ] || { echo "musl.sh: $name.tar.gz differs when made again" >&2; exit 1; }
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
tar -xzf "$musl/$name.tar.gz" -C "$unpacked"
docs=$unpacked/$name/share/doc/vx_h308d2e5
for document in LICENSE NEWS.md README.md doc/GUIDE.md doc/FAQ.md doc/platforms.md THIRD-PARTY-NOTICES.txt musl-copyright; do
  [ -s "$docs/$document" ] || { echo "musl.sh: $name.tar.gz lacks $document" >&2; exit 1; }
done
# The notices are those that the build made from its link maps, which name
# musl and libgcc and nothing else.
bash tests/install/notices_test.sh "$musl"
cmp "$musl/packaging/THIRD-PARTY-NOTICES.txt" "$docs/THIRD-PARTY-NOTICES.txt" ||
  { echo "musl.sh: the package's notices are not the build's" >&2; exit 1; }
grep -q 'GCC Runtime Library Exception' "$docs/THIRD-PARTY-NOTICES.txt" && grep -q '^musl, the C library' "$docs/THIRD-PARTY-NOTICES.txt" &&
  ! grep -q 'GNU C Library (glibc)' "$docs/THIRD-PARTY-NOTICES.txt" || { echo "musl.sh: the notices are not musl's and libgcc's" >&2; exit 1; }
bash tests/musl/empty_root_test.sh "$unpacked/$name/bin/vx_h308d2e5"
