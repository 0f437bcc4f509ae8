#!/usr/bin/env bash
# A call against the grain of the rooms (check -> text_io -> run -> storage
# -> failures -> platform) fails to build. In a copy of the source tree, one call at a time
# is planted at the end of a room's source, and only that room's library is
# built: a call into a room above must stop at its #include, since the room
# cannot see that header. A call into a room beneath, planted the same way,
# must build, so that the refusals are the plants' and not the copy's.
# Usage: against_the_grain.sh SOURCE_DIR WORK_DIR CXX_COMPILER
set -euo pipefail
source_dir=$(realpath "$1")
work=$2
cxx=$3

rm -rf "$work"
mkdir -p "$work/tree"
# Every top-level entry but the build trees (each holds a CMakeCache.txt, and
# one of them holds this very copy) and the repository.
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
  [ -e "$entry" ] || continue
  case $(basename "$entry") in .git) continue ;; esac
  [ -n "$(find "$entry" -maxdepth 2 -name CMakeCache.txt -print -quit 2>/dev/null)" ] && continue
  cp -r "$entry" "$work/tree/"
done
cmake -S "$work/tree" -B "$work/build" -DVX_BUILD_TESTS=OFF -DCMAKE_CXX_COMPILER="$cxx" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }

# expected outcome | room built | source planted into | header included | call
cases=(
  "builds|text_io|text_io/form.cpp|run/report.h|run::unhandled_exception_terminate();"
  "builds|run|run/report.cpp|storage/scratch.h|storage::scratch_finalize();"
  "refused|storage|storage/storage.cpp|text_io/text_io_impl.h|text_io::put_line(\"planted\");"
  "refused|storage|storage/scratch.cpp|run/report.h|run::unhandled_exception_terminate();"
  "refused|failures|failures/region.cpp|run/report.h|run::unhandled_exception_terminate();"
  "refused|failures|failures/occurrence.cpp|storage/storage.h|static_cast<void>(storage::allocate(1));"
  "refused|platform|platform/posix/streams.cpp|failures/occurrence.h|failures::raise_exception(failures::USE_ERROR, \"planted\");"
  "refused|text_io|text_io/form.cpp|check/vx_h308d2e5.h|check::vx_h308d2e5();"
)

source "$(dirname "$0")/verdicts.sh"
for row in "${cases[@]}"; do
  IFS='|' read -r expected room file header call <<<"$row"
  planted=$work/tree/$file
  cp "$planted" "$planted.pristine"
  printf '\n#include "%s"\nvoid vx_planted_call() { %s }\n' "$header" "$call" >>"$planted"
  if cmake --build "$work/build" --target "$room" -j2 >"$work/build.log" 2>&1; then outcome=builds; else outcome=refused; fi
  mv "$planted.pristine" "$planted"
  touch "$planted"
  # A refusal counts only where it is the header that the room cannot see.
  if [ "$outcome" = refused ] && ! grep -Eq "$header.*(No such file|not found)" "$work/build.log"; then
    outcome="refused for another reason"
  fi
  expect_verdict "$file calling into $header" "$outcome" "$expected" "$(cat "$work/build.log")"
done
exit $failed
