# Shared pieces of the install tests' scripts (sourced): a scratch directory
# removed on exit, and comparisons that say what differed.
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vx_install_XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_same WHAT EXPECTED ACTUAL
expect_same() {
  [ "$2" == "$3" ] && return 0
  fail "$1 differs"$'\n'"--- expected"$'\n'"$2"$'\n'"--- actual"$'\n'"$3"
}

# The package's checksum file beside it, in the form sha256sum -c reads.
expect_checksum() {
  local package=$1
  (cd "$(dirname "$package")" && sha256sum -c --quiet "$(basename "$package").sha256") ||
    fail "checksum of $(basename "$package")"
}

# The files and links under a directory, one relative path a line, sorted.
tree_of() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

# The user's documents that every package carries beside the licence, the
# notices and the release notes, as paths under the source directory: the
# README, SECURITY.md once the sources have one, and the guides in doc/.
shipped_documents() {
  echo README.md
  [ ! -f "$1/SECURITY.md" ] || echo SECURITY.md
  printf 'doc/%s\n' GUIDE.md FAQ.md platforms.md
}

# expect_documents SOURCE_DIR DOCDIR: each of them there, as in the sources.
expect_documents() {
  local document
  while read -r document; do
    cmp "$1/$document" "$2/$document" || fail "installed $document differs from the source's"
  done < <(shipped_documents "$1")
}

# sorted_tree SOURCE_DIR PREFIX PATH...: the paths, and the shipped documents
# under PREFIX, one a line, sorted as tree_of sorts them.
sorted_tree() {
  local source_dir=$1 prefix=$2
  shift 2
  { printf '%s\n' "$@"; shipped_documents "$source_dir" | sed "s|^|$prefix|"; } | LC_ALL=C sort
}

# What the program writes for the sample descriptor, run in a fresh
# directory (through EMULATOR and its words, when given): standard output,
# then "status N" and standard error.
# Usage: run_on_sample PROGRAM SOURCE_DIR [EMULATOR...]
run_on_sample() {
  local program=$1 source_dir=$2 dir
  shift 2
  dir=$(mktemp -d "$scratch/run_XXXXXX")
  cp "$source_dir/examples/VX_H308D2E1.txt" "$dir/"
  local status=0
  (cd "$dir" && "$@" "$program" >"$dir.out" 2>"$dir.err") || status=$?
  cat "$dir.out"
  echo "status $status"
  cat "$dir.err"
}

sample_outcome="Debut d'execution du programme Ada VX_H308D2E5
Nom du fichier = releve_2026_03.dat
Fin   d'execution du programme Ada VX_H308D2E5
status 0"
# The same from the Windows build, whose standard output writes CR LF.
windows_sample_outcome=$(sed '1,3s/$/\r/' <<<"$sample_outcome")
