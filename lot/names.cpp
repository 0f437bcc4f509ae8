// Taking names from the arguments or from standard input, a piece at a time,
// so that the list may be of any length, and a name too.
#include "lot/names.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/spawn.h"

namespace lot {

namespace {

// Room for `wanted` bytes and the NUL: the block doubles, its bytes moved.
bool make_room(name_slot& into, std::size_t wanted) {
  // The strict comparison keeps one byte free for the NUL. With a capacity of 256 and 250 bytes
  // held, 5 more fit (255 < 256), while 6 more move the name to a block of 512.
  if (into.length + wanted < into.capacity) return true;
  // Doubling only ends if the slot starts with a capacity above 0.
  std::size_t capacity = into.capacity;
  while (into.length + wanted >= capacity) capacity *= 2;
  char* bytes = static_cast<char*>(platform::allocate_block(capacity));
  if (bytes == nullptr) return false;
  std::memcpy(bytes, into.bytes, into.length);
  // Only `owned` is freed, since `bytes` may still be the caller's own first buffer. It goes after
  // the copy, because both may point to the same block.
  platform::free_block(into.owned);
  into.bytes = into.owned = bytes;
  into.capacity = capacity;
  return true;
}

void append(name_slot& into, const char* bytes, std::size_t length) {
  // On failure the piece is dropped and the length stays as it was, so the slot remains a valid
  // but incomplete name, which the flag reports.
  if (!make_room(into, length)) {
    into.out_of_memory = true;
    return;
  }
  std::memcpy(into.bytes + into.length, bytes, length);
  into.length += length;
}

void end_line(name_source& source, name_slot& into) {
  // The CR is looked for in the slot, not in the input buffer: it may have come with an earlier
  // read than its line feed.
  const bool cr_before = into.length > 0 && into.bytes[into.length - 1] == '\r';
  if (platform::lines_end_in_cr_lf && source.separator == '\n' && cr_before) --into.length;
}

name_status next_from_input(name_source& source, name_slot& into) {
  for (;;) {
    if (source.start == source.end) {
      if (!source.at_end) return name_status::wanting_input;
      // A last name without its separator.
      return into.length > 0 || into.out_of_memory ? name_status::taken : name_status::none;
    }
    const char* first = source.buffer + source.start;
    const std::size_t available = source.end - source.start;
    const void* found = std::memchr(first, source.separator, available);
    const std::size_t piece = found == nullptr ? available : static_cast<std::size_t>(static_cast<const char*>(found) - first);
    append(into, first, piece);
    if (found == nullptr) {
      source.start = source.end;
      continue;
    }
    source.start += piece + 1;
    end_line(source, into);
    return name_status::taken;
  }
}

name_status next_of_any_share(name_source& source, name_slot& into) {
  // After wanting_input the slot already holds the first part of a name, so it is emptied only
  // when a new name starts.
  if (!source.in_name) {
    into.length = 0;
    into.out_of_memory = false;
  }
  name_status got = name_status::none;
  if (source.from_input) {
    got = next_from_input(source, into);
  } else if (source.argument_count > 0) {
    append(into, source.arguments[0], std::strlen(source.arguments[0]));
    ++source.arguments;
    --source.argument_count;
    got = name_status::taken;
  }
  source.in_name = got == name_status::wanting_input;
  into.bytes[into.length] = '\0';
  return got;
}

}  // namespace

void read_input(name_source& source) {
  source.start = source.end = 0;
  const std::ptrdiff_t got = platform::read_standard_input(source.buffer, source.capacity);
  if (got == -2) return;  // nothing after all: the wait comes again
  if (got > 0) {
    source.end = static_cast<std::size_t>(got);
    return;
  }
  source.at_end = true;
  source.read_error = got < 0;
}

name_status next_name(name_source& source, name_slot& into) {
  for (;;) {
    const name_status got = next_of_any_share(source, into);
    if (got != name_status::taken) return got;
    const bool ours = in_share(source.position, source.part);
    // The position advances for names of other shares as well, since shares are counted over the
    // whole list.
    ++source.position;
    if (ours) return got;
  }
}

}  // namespace lot
