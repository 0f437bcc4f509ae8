# Sourced by the tables of this directory: each row's verdict against the
# one expected, and the test's status at the end.
failed=0

# expect_verdict WHAT VERDICT EXPECTED LOG: on a mismatch, says so with WHAT
# and shows LOG (the output that led to the verdict).
expect_verdict() {
  if [ "$2" != "$3" ]; then
    echo "$(basename "$0"): $1: $2, expected $3" >&2
    printf '%s\n' "$4" >&2
    failed=1
  fi
}

# judge_plants CHECK WORK PREPARE ROW...: for each row "verdict|file|line",
# a fresh WORK made by the function PREPARE, the line planted at the end of
# the file, and the verdict of the check script on WORK against the one
# expected. A refusal counts only where it names the planted file.
judge_plants() {
  local check=$1 work=$2 prepare=$3 row expected file line output verdict
  shift 3
  for row in "$@"; do
    IFS='|' read -r expected file line <<<"$row"
    rm -rf "$work"
    "$prepare" "$work"
    printf '%s\n' "$line" >>"$work/$file"
    if output=$(bash "$check" "$work" 2>&1); then verdict=passes; else verdict=refused; fi
    if [ "$verdict" = refused ] && ! grep -q "$file" <<<"$output"; then verdict="refused without naming $file"; fi
    expect_verdict "$file with '$line'" "$verdict" "$expected" "$output"
  done
}
