// Taking names from the arguments or from standard input, a piece at a time,
// so that the list may be of any length.
#include "lot/names.h"

#include <cstring>

#include "platform/spawn.h"

namespace lot {

namespace {

// Fills one name slot per call, from the next argument or from a buffer over standard input. A
// name in the input may span several refills: its pieces are appended until the separator turns
// up. Bytes beyond the slot's room are consumed but not kept, so the next call starts at the
// following name. The source carries the position between calls.
void append(name_slot& into, const char* bytes, std::size_t length) {
  const std::size_t room = into.capacity - 1 - into.length;
  const std::size_t taken = length < room ? length : room;
  std::memcpy(into.bytes + into.length, bytes, taken);
  into.length += taken;
  into.too_long = into.too_long || taken < length;
}

void refill(name_source& source) {
  source.start = source.end = 0;
  const std::ptrdiff_t got = platform::read_standard_input(source.buffer, source.capacity);
  if (got > 0) {
    source.end = static_cast<std::size_t>(got);
    return;
  }
  source.at_end = true;
  source.read_error = got < 0;
}

void end_line(name_source& source, name_slot& into) {
  // When the name was cut, its last kept byte is not the end of the line, so a CR there stays.
  const bool cr_before = into.length > 0 && into.bytes[into.length - 1] == '\r' && !into.too_long;
  if (platform::lines_end_in_cr_lf && source.separator == '\n' && cr_before) --into.length;
}

bool next_from_input(name_source& source, name_slot& into) {
  bool any = false;
  for (;;) {
    if (source.start == source.end) {
      if (!source.at_end) refill(source);
      // The end or a read error still yields a name whose first bytes have arrived; the next call
      // then returns false.
      if (source.at_end) return any;
      continue;
    }
    const char* first = source.buffer + source.start;
    const std::size_t available = source.end - source.start;
    const void* found = std::memchr(first, source.separator, available);
    const std::size_t piece = found == nullptr ? available : static_cast<std::size_t>(static_cast<const char*>(found) - first);
    append(into, first, piece);
    any = true;
    if (found == nullptr) {
      source.start = source.end;
      continue;
    }
    // Stepping over the separator makes "ab\n\n" give "ab", then an empty name.
    source.start += piece + 1;
    end_line(source, into);
    return true;
  }
}

}  // namespace

bool next_name(name_source& source, name_slot& into) {
  into.length = 0;
  into.too_long = false;
  bool got;
  if (source.from_input) {
    got = next_from_input(source, into);
  } else {
    got = source.argument_count > 0;
    if (got) {
      append(into, source.arguments[0], std::strlen(source.arguments[0]));
      ++source.arguments;
      --source.argument_count;
    }
  }
  // append leaves the last byte free, so this fits even a cut name.
  into.bytes[into.length] = '\0';
  return got;
}

}  // namespace lot
