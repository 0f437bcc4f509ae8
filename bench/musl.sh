# The musl rows of bench/run.sh: the program built by the musl preset beside
# its own floor, the C floor and empty main built against musl with the musl
# build's flags and linked as that build links (musl's start files, its libc.a,
# libgcc: musl-gcc alone would link -static-pie dynamically, against musl's
# loader). Sourced by run.sh; every run is checked as the glibc ones are.

readonly MUSL_DIR=build-musl
readonly MUSL_PROGRAM=$PWD/$MUSL_DIR/vx_h308d2e5
readonly MUSL_FLOOR=$BENCH_DIR/floor_musl
readonly MUSL_EMPTY=$BENCH_DIR/empty_musl
readonly MUSL_FLOOR_FAULTS=$BENCH_DIR/floor_faults_musl
readonly MUSL_ROOT=/usr/lib/x86_64-linux-musl
readonly MUSL_INSTRUCTION_TARGET=1.25
readonly MUSL_RSS_TARGET_KIB=64

musl_missing() {
  [ -f "$MUSL_ROOT/rcrt1.o" ] && command -v musl-gcc >/dev/null && return 1
  return 0
}

# musl_c_program OUT SOURCE...: compiled by musl-gcc with the musl build's
# flags, linked by hand as cmake/x86_64-linux-musl.cmake links the program.
musl_c_program() {
  local out=$1 start=$MUSL_ROOT/rcrt1.o objects=() source
  shift
  [[ " ${LINK_FLAGS[*]} " == *" -static-pie "* ]] || start=$MUSL_ROOT/crt1.o
  for source in "$@"; do
    objects+=("$out-$(basename "$source" .c).o")
    quiet_step "$out.log" musl-gcc "${C_FLAGS[@]}" -c -o "${objects[-1]}" "$source"
  done
  quiet_step "$out-link.log" gcc "${C_FLAGS[@]}" "${LINK_FLAGS[@]}" -nostdlib -nostartfiles \
    "$start" "$MUSL_ROOT/crti.o" "$(gcc -print-file-name=crtbeginS.o)" "${objects[@]}" \
    -L"$MUSL_ROOT" -Wl,--start-group -lc "$(gcc -print-libgcc-file-name)" -Wl,--end-group \
    "$(gcc -print-file-name=crtendS.o)" "$MUSL_ROOT/crtn.o" -o "$out"
  file -b "$out" | grep -q 'static' || die "$out is not static: $(file -b "$out")"
}

build_musl() {
  if musl_missing; then
    echo "musl rows: musl-dev or musl-tools is missing (bash tests/ci/setup.sh installs them)" >"$BENCH_DIR/musl.note"
    return 0
  fi
  rm -f "$BENCH_DIR/musl.note"
  echo "building $MUSL_DIR/vx_h308d2e5 ..."
  quiet_step "$BENCH_DIR/musl-configure.log" cmake --preset musl
  quiet_step "$BENCH_DIR/musl-build.log" cmake --build "$MUSL_DIR" -j"$BUILD_JOBS" --target vx_h308d2e5 vx_h308d2e5-lot
  program_flags "$MUSL_DIR"
  MUSL_FLAGS="${C_FLAGS[*]} ${LINK_FLAGS[*]}"
  musl_c_program "$MUSL_FLOOR" bench/floor.c
  musl_c_program "$MUSL_FLOOR_FAULTS" bench/floor.c bench/fault_registration.c
  musl_c_program "$MUSL_EMPTY" bench/empty.c
}

# One row of musl.tsv: label, then instructions and peak RSS (KiB) of the
# musl program and of its floor, then the instructions of the floor with the
# program's fault set-up at start.
measure_musl_outcome() {
  local outcome=$1 dir=$WORK/$outcome
  [ -s "$BENCH_DIR/musl.note" ] && return 0
  make_descriptor "$outcome" "$dir"
  checked_run "musl program" "$MUSL_PROGRAM" "$dir" "$outcome"
  checked_run "musl floor" "$MUSL_FLOOR" "$dir" "$outcome"
  checked_run "musl floor with the fault set-up" "$MUSL_FLOOR_FAULTS" "$dir" "$outcome"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "${OUTCOME_LABEL[$outcome]}" \
    "$(instructions "musl program" "$MUSL_PROGRAM" "$dir" "$outcome")" \
    "$(instructions "musl floor" "$MUSL_FLOOR" "$dir" "$outcome")" \
    "$(peak_rss "musl program" "$dir" "$outcome" "$RSS_RUNS" "$MUSL_PROGRAM")" \
    "$(peak_rss "musl floor" "$dir" "$outcome" "$RSS_RUNS" "$MUSL_FLOOR")" \
    "$(instructions "musl floor with the fault set-up" "$MUSL_FLOOR_FAULTS" "$dir" "$outcome")" >>"$WORK/musl.tsv"
}

print_musl_table() {
  if [ -s "$BENCH_DIR/musl.note" ]; then
    cat "$BENCH_DIR/musl.note"
    return 0
  fi
  local empty_dir=$WORK/startup
  checked_run "musl empty main" "$MUSL_EMPTY" "$empty_dir" empty
  awk -F'\t' -v target="$MUSL_INSTRUCTION_TARGET" -v target_kib="$MUSL_RSS_TARGET_KIB" \
    -v empty="$(instructions "musl empty main" "$MUSL_EMPTY" "$empty_dir" empty)" \
    -f bench/format.awk -f bench/musl_table.awk "$WORK/musl.tsv"
  echo
  echo "The musl C programs are compiled by musl-gcc with the musl build's flags, \`$MUSL_FLAGS\`, and linked with musl's start files."
}
