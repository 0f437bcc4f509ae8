#!/usr/bin/env bash
# The rooms include no header whose types need a destructor. A failure is
# raised by a jump to the innermost handler region (failures/region.h), and
# whatever lay between the raise and the region is abandoned without being
# unwound: an object there that owns storage, a lock or a stream would leak it
# or leave it held. The rooms keep their storage in fixed buffers and the
# capped allocator, so the standard headers of owning types stay out of them:
#   containers and strings: string, vector, deque, list, forward_list, map,
#     set, unordered_map, unordered_set, queue, stack, valarray;
#   owners of other things: memory, memory_resource, scoped_allocator,
#     functional (std::function), any, regex, locale, filesystem, format,
#     stdexcept (its exceptions hold a counted string), thread, future, mutex,
#     shared_mutex, condition_variable, coroutine, generator;
#   the streams: iostream, istream, ostream, sstream, fstream, strstream,
#     syncstream, spanstream, iosfwd.
# Allowed: optional and variant, which hold their value in place and are
# trivially destructible when it is (the region's own static_assert checks
# each body); array, bitset, span, string_view, algorithm (whose stable_*
# algorithms alone take storage, and none is used) and the C library's headers.
# An include that climbs out of the room ("../x.h") is refused as well: it
# would pass round the rooms' include directories (cmake/rooms.cmake).
# Usage: owning_headers.sh SOURCE_DIR [ROOM...]; the rooms are the build's
# (cmake/rooms.cmake), the program's six when none are given.
set -euo pipefail
cd "$1"
shift
owning='string|vector|deque|list|forward_list|map|set|unordered_map|unordered_set|queue|stack|valarray'
owning+='|memory|memory_resource|scoped_allocator|functional|any|regex|locale|filesystem|format|stdexcept'
owning+='|thread|future|mutex|shared_mutex|condition_variable|coroutine|generator'
owning+='|iostream|istream|ostream|sstream|fstream|strstream|syncstream|spanstream|iosfwd'
rooms=("$@")
[ ${#rooms[@]} -gt 0 ] || rooms=(check text_io run storage failures platform)
status=0
if grep -rnE --include='*.cpp' --include='*.h' "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($owning)>" "${rooms[@]}"; then
  echo "owning_headers: the rooms above include a header of an owning type" >&2
  status=1
fi
if grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\.\./' "${rooms[@]}"; then
  echo "owning_headers: the includes above climb out of their room" >&2
  status=1
fi
# The list must meet the rooms' sources: a check that reads no file passes anything.
if [ -z "$(find "${rooms[@]}" -name '*.cpp' -print -quit)" ]; then
  echo "owning_headers: no sources found under ${rooms[*]}" >&2
  status=1
fi
exit $status
