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
