# The measured outcomes of bench/run.sh: for each, the descriptor that makes it
# and the exact bytes and status the program must give. Sourced by run.sh.

readonly START_BANNER="Debut d'execution du programme Ada VX_H308D2E5"
readonly END_BANNER="Fin   d'execution du programme Ada VX_H308D2E5"
readonly SAMPLE=examples/VX_H308D2E1.txt
readonly DESCRIPTOR=VX_H308D2E1.txt

readonly OUTCOMES=(pass check_fails bad_code missing)
declare -rA OUTCOME_LABEL=(
  [pass]="all checks pass"
  [check_fails]="a check fails (line 1)"
  [bad_code]="bad format code (a letter)"
  [missing]="descriptor missing"
)
# Targets for the program's instructions per run, as a multiple of the floor's.
declare -rA INSTRUCTION_TARGET=([pass]=1.25 [check_fails]=1.35 [bad_code]=1.35 [missing]=1.35)
# The program's peak resident memory may pass the floor's by this much.
readonly RSS_TARGET_KIB=128

# make_descriptor OUTCOME DIR: puts in DIR the descriptor for OUTCOME (none
# when it is missing).
make_descriptor() {
  local outcome=$1 dir=$2
  mkdir -p "$dir"
  case $outcome in
    pass) cp "$SAMPLE" "$dir/$DESCRIPTOR" ;;
    check_fails) { printf '%s\n' '\\MOLVAN-PASKET'; tail -n +2 "$SAMPLE"; } >"$dir/$DESCRIPTOR" ;;
    bad_code) sed '3s/^2$/X/' "$SAMPLE" >"$dir/$DESCRIPTOR" ;;
    missing) ;;
    *) die "no such outcome: $outcome" ;;
  esac
}

# write_expected OUTCOME PREFIX: writes PREFIX.out, PREFIX.err and
# PREFIX.status, what the program must give for OUTCOME.
write_expected() {
  local outcome=$1 prefix=$2
  local status=0
  : >"$prefix.err"
  case $outcome in
    pass)
      printf '%s\n' "$START_BANNER" "Nom du fichier = releve_2026_03.dat" "$END_BANNER" >"$prefix.out" ;;
    check_fails)
      printf '%s\n' "$START_BANNER" "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU" \
        "ERREUR : FORMAT NON CONFORME" >"$prefix.out" ;;
    bad_code)
      printf '%s\n' "$START_BANNER" >"$prefix.out"
      printf '\nraised %s\n' \
        "ADA.IO_EXCEPTIONS.DATA_ERROR : a-tiinio:71 instantiated at vx_h308d2e5:21" >"$prefix.err"
      status=1 ;;
    missing)
      printf '%s\n' "$START_BANNER" >"$prefix.out"
      printf '\nraised %s\n' "ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889" >"$prefix.err"
      status=1 ;;
    pass_windows)
      printf '%s\r\n' "$START_BANNER" "Nom du fichier = releve_2026_03.dat" "$END_BANNER" >"$prefix.out" ;;
    empty) : >"$prefix.out" ;;
    *) die "no such outcome: $outcome" ;;
  esac
  echo "$status" >"$prefix.status"
}

# make_blanks_growth BYTES DIR [KIND]: a passing descriptor whose format code
# follows BYTES of line feeds, blanks, tabs and form feeds (KIND blanks, the
# default); with crlf_blanks, every line ends with CR LF, as a descriptor
# written on Windows; with unpaged_blanks, no form feed, for a file that is
# not regular.
make_blanks_growth() {
  local bytes=$1 dir=$2 kind=${3:-blanks}
  local end='\n'
  [ "$kind" = crlf_blanks ] && end='\r\n'
  mkdir -p "$dir"
  {
    printf "%s$end" '\\MOLVAN-PESKET' '\\FORMAT'
    "$GENERATOR" "$kind" "$bytes"
    printf "%s$end" 2 '\\FICHIERS' "Fichier de donnees du releve de mars" \
      releve_2026_03.dat '\\FINEND'
  } >"$dir/$DESCRIPTOR"
}

# make_tail_growth BYTES DIR: the sample descriptor followed by BYTES of text.
make_tail_growth() {
  local bytes=$1 dir=$2
  mkdir -p "$dir"
  { cat "$SAMPLE"; "$GENERATOR" text "$bytes"; } >"$dir/$DESCRIPTOR"
}
