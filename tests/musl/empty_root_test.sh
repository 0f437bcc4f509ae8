#!/usr/bin/env bash
# Runs a checker in an empty root: a directory holding only the program and
# the sample descriptor, made the root of the run with chroot (inside a user
# namespace of its own where the caller is not root). The run must write the
# sample's three lines and end with status 0, which shows that the program
# needs no file around it: no C library, no loader, no /proc, no /dev.
#   bash tests/musl/empty_root_test.sh PROGRAM
set -euo pipefail
program=${1:?usage: empty_root_test.sh PROGRAM}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# The root and the run's outputs beside it, all inside one directory of mktemp's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir "$root"
cp "$program" "$root/vx_h308d2e5"
cp "$source_dir/examples/VX_H308D2E1.txt" "$root/"
if [ "$(find "$root" -mindepth 1 | wc -l)" != 2 ]; then
  echo "empty_root_test: the root holds more than the program and the descriptor" >&2
  exit 1
fi

if [ "$(id -u)" = 0 ]; then
  enter=(chroot "$root")
else
  enter=(unshare --user --map-root-user chroot "$root")
fi
# chroot starts the program in the new root's /, where the descriptor is.
status=0
timeout --kill-after=5 20 "${enter[@]}" /vx_h308d2e5 >"$work/out" 2>"$work/err" </dev/null || status=$?
out=$(od -c "$work/out")
err=$(cat "$work/err")
expected=$(printf 'Debut d'"'"'execution du programme Ada VX_H308D2E5\nNom du fichier = releve_2026_03.dat\nFin   d'"'"'execution du programme Ada VX_H308D2E5\n' | od -c)
if [ "$status" != 0 ] || [ "$out" != "$expected" ] || [ -n "$err" ]; then
  echo "empty_root_test: status $status; standard error: $err; standard output:" >&2
  echo "$out" >&2
  exit 1
fi
# timeout waits for the program; nothing it started may outlive the run.
if pgrep -f "^/vx_h308d2e5$" >/dev/null; then
  echo "empty_root_test: a run in the empty root is left" >&2
  exit 1
fi
echo "empty_root_test: $(basename "$program") ran alone in an empty root"
