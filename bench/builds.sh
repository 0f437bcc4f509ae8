# The programs that bench/run.sh measures: vx_h308d2e5 built the normal way,
# once more without hardening, and the C programs beside it (the floor and an
# empty main), compiled and linked with the program's own flags so that every
# ratio is like for like. Sourced by run.sh.

# quiet_step LOG CMD...: runs CMD with its output in LOG, shown only on failure.
quiet_step() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    die "failed: $*"
  fi
}

# build_program BUILD_DIR LOG_NAME CMAKE_ARGS...: configures BUILD_DIR and
# builds the program in it.
build_program() {
  local build_dir=$1 log=$2
  shift 2
  echo "building $build_dir/vx_h308d2e5 ..."
  quiet_step "$BENCH_DIR/$log-configure.log" cmake -S . -B "$build_dir" "$@"
  quiet_step "$BENCH_DIR/$log-build.log" cmake --build "$build_dir" -j"$BUILD_JOBS" --target vx_h308d2e5
}

# program_flags BUILD_DIR: sets C_FLAGS and LINK_FLAGS (arrays) to the flags
# that the build in BUILD_DIR compiles and links the program with, as its
# configure step wrote them in vx_program_flags.sh; FLAGS_SOURCE says where
# they came from.
program_flags() {
  local build_dir=$1 file=$1/vx_program_flags.sh
  if [ -f "$file" ]; then
    local VX_C_FLAGS VX_LINK_FLAGS
    # shellcheck source=/dev/null
    source "$file"
    read -ra C_FLAGS <<<"$VX_C_FLAGS"
    read -ra LINK_FLAGS <<<"$VX_LINK_FLAGS"
    FLAGS_SOURCE="from $file"
    return 0
  fi
  # The build does not say its flags: what cmake/flags.cmake links with
  # and the optimisation of the default build type.
  C_FLAGS=(-O2)
  LINK_FLAGS=(-static)
  FLAGS_SOURCE="assumed: this build writes no $file, so what cmake/flags.cmake and the default build type give"
}

# build_c_programs CC BUILD_DIR SUFFIX: the floor and the empty main, with
# the flags of the program in BUILD_DIR, as $BENCH_DIR/floor$SUFFIX and
# $BENCH_DIR/empty$SUFFIX.
build_c_programs() {
  local cc=$1 build_dir=$2 suffix=$3
  program_flags "$build_dir"
  quiet_step "$BENCH_DIR/floor$suffix.log" "$cc" "${C_FLAGS[@]}" "${LINK_FLAGS[@]}" \
    -o "$BENCH_DIR/floor$suffix" bench/floor.c
  quiet_step "$BENCH_DIR/empty$suffix.log" "$cc" "${C_FLAGS[@]}" "${LINK_FLAGS[@]}" \
    -o "$BENCH_DIR/empty$suffix" bench/empty.c
}

# Whether this build has the hardening option at all: only then is a second,
# unhardened build worth measuring.
has_hardening_option() {
  grep -q '^VX_HARDEN:' "$BUILD_DIR/CMakeCache.txt"
}

build_all() {
  mkdir -p "$BENCH_DIR"
  build_program "$BUILD_DIR" program
  build_c_programs gcc "$BUILD_DIR" ""
  HARDENED_FLAGS_SOURCE=$FLAGS_SOURCE
  quiet_step "$BENCH_DIR/make_growth.log" gcc -O2 -o "$GENERATOR" bench/make_growth.c
  MEASURE_HARDENING=no
  if has_hardening_option; then
    MEASURE_HARDENING=yes
    build_program "$UNHARDENED_DIR" unhardened -DVX_HARDEN=OFF -DVX_BUILD_TESTS=OFF
    build_c_programs gcc "$UNHARDENED_DIR" _unhardened
  fi
}
