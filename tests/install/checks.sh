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
