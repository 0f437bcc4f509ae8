// The directories to check, one at a time: the arguments, or standard input
// streamed through a fixed buffer, a name per line or per NUL.
#pragma once

#include <cstddef>

namespace lot {

struct name_source {
  // The arguments left; none given means standard input.
  char** arguments;
  std::size_t argument_count;
  bool from_input;
  char separator;  // '\n' or '\0'
  char* buffer;    // standard input's bytes, [start, end) not yet taken
  std::size_t capacity;
  std::size_t start = 0;
  std::size_t end = 0;
  bool at_end = false;
  bool read_error = false;
};

// Where a name is copied; a name of `capacity` bytes or more keeps its first
// capacity - 1 and is marked too long. NUL-terminated.
struct name_slot {
  char* bytes;
  std::size_t capacity;
  std::size_t length;
  bool too_long;
};

// The next name into `into`; false once there is none. Every line is a
// name, an empty one too; a last line without its separator as well.
bool next_name(name_source& source, name_slot& into);

}  // namespace lot
