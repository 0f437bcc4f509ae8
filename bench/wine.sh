# The Windows program under Wine, beside minimal C programs built with the
# same cross compiler and flags: wall time after a long run of CR LF marks and
# blanks beside a program that only reads the file in text mode with fread,
# and peak memory beside an empty main. Sourced by run.sh; rows go to
# $WORK/wine.tsv, or the reason they could not be measured to $WORK/wine.note.

readonly WINDOWS_BUILD_DIR=build-windows
readonly WINE64=/usr/lib/wine/wine64
readonly WINESERVER=/usr/lib/wine/wineserver64
readonly MINGW_CC=x86_64-w64-mingw32-gcc-posix

# Why the Windows rows cannot be measured here, or nothing.
wine_missing() {
  [ -x "$WINE64" ] && [ -x "$WINESERVER" ] || { echo "Wine ($WINE64) is not installed"; return 0; }
  command -v "$MINGW_CC" >/dev/null || { echo "MinGW-w64 ($MINGW_CC) is not installed"; return 0; }
}

build_windows() {
  build_program "$WINDOWS_BUILD_DIR" windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
  program_flags "$WINDOWS_BUILD_DIR"
  WINDOWS_FLAGS="${C_FLAGS[*]} ${LINK_FLAGS[*]} ($FLAGS_SOURCE)"
  quiet_step "$BENCH_DIR/text_reader.log" "$MINGW_CC" "${C_FLAGS[@]}" "${LINK_FLAGS[@]}" \
    -o "$BENCH_DIR/text_reader.exe" bench/text_reader.c
  quiet_step "$BENCH_DIR/empty_windows.log" "$MINGW_CC" "${C_FLAGS[@]}" "${LINK_FLAGS[@]}" \
    -o "$BENCH_DIR/empty.exe" bench/empty.c
}

# A throw-away prefix, booted once, its server kept for every run: what is
# measured is a Windows process, not the making of a prefix.
start_wine() {
  WINE_PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vx_bench_wine.XXXXXX")
  WINE_ENV=(WINEPREFIX="$WINE_PREFIX" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=;winedbg.exe=d")
  env -i "${WINE_ENV[@]}" "$WINE64" wineboot --init </dev/null >"$BENCH_DIR/wineboot.log" 2>&1 ||
    die "wineboot failed, see $BENCH_DIR/wineboot.log"
  env -i "${WINE_ENV[@]}" "$WINESERVER" -w
  env -i "${WINE_ENV[@]}" "$WINESERVER" -p
  env -i "${WINE_ENV[@]}" "$WINE64" cmd.exe /c exit </dev/null >/dev/null 2>&1 || die "Wine cannot run cmd.exe"
}

stop_wine() {
  [ -n "${WINE_PREFIX:-}" ] || return 0
  env -i "${WINE_ENV[@]}" "$WINESERVER" -k 2>/dev/null || true
  env -i "${WINE_ENV[@]}" "$WINESERVER" -w 2>/dev/null || true
  rm -rf "$WINE_PREFIX"
  WINE_PREFIX=
}

# wine_rss WHAT DIR OUTCOME RUNS EXE: the median peak RSS of EXE under Wine.
wine_rss() {
  local what=$1 dir=$2 outcome=$3 runs=$4 exe=$5
  peak_rss "$what" "$dir" "$outcome" "$runs" /usr/bin/env "${WINE_ENV[@]}" "$WINE64" "$exe"
}

# wine_wall DIR RUNS EXE: its median wall time under Wine.
wine_wall() {
  local dir=$1 runs=$2 exe=$3
  median_wall "$dir" 1 "$runs" /usr/bin/env "${WINE_ENV[@]}" "$WINE64" "$exe"
}

measure_wine() {
  local missing
  missing=$(wine_missing)
  if [ -n "$missing" ]; then
    echo "The Windows rows are not measured: $missing." >"$WORK/wine.note"
    return 0
  fi
  build_windows
  echo "measuring: the Windows program under Wine"
  start_wine
  local program=$PWD/$WINDOWS_BUILD_DIR/vx_h308d2e5.exe
  local sample=$WORK/wine_sample run=$WORK/wine_run
  make_descriptor pass "$sample"
  write_expected pass_windows "$EXPECTED/pass_windows"
  write_expected empty "$EXPECTED/empty"
  make_blanks_growth "$WINE_BYTES" "$run" crlf_blanks
  local rss_program rss_empty rss_long rss_reader wall_long wall_reader size
  rss_program=$(wine_rss "Windows program" "$sample" pass_windows "$RSS_RUNS" "$program")
  rss_empty=$(wine_rss "Windows empty main" "$sample" empty "$RSS_RUNS" "$BENCH_DIR/empty.exe")
  rss_long=$(wine_rss "Windows program, long run" "$run" pass_windows 1 "$program")
  rss_reader=$(wine_rss "Windows text reader" "$run" empty 1 "$BENCH_DIR/text_reader.exe")
  wall_long=$(wine_wall "$run" "$WINE_RUNS" "$program")
  wall_reader=$(wine_wall "$run" "$WINE_RUNS" "$BENCH_DIR/text_reader.exe")
  stop_wine
  rm -rf "$run"
  size=$(size_label "$WINE_BYTES")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' \
    "format code after $size of CR LF line ends and blanks" "$wall_long" "$rss_long" \
    "reading the file with \`fread\` in text mode" "$wall_reader" "$rss_reader" "time" >>"$WORK/wine.tsv"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "all checks pass (the sample)" - "$rss_program" \
    "an empty \`main\`" - "$rss_empty" "rss" >>"$WORK/wine.tsv"
}
