// The directories to check, one at a time: the arguments, or standard input
// streamed through a fixed buffer, a name per line or per NUL, taken as far
// as the bytes read so far go so that the batch never waits on its input alone.
#pragma once

#include <cstddef>

#include "lot/shard.h"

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
  bool in_name = false;  // the slot given last holds the first part of a name
  share part{};          // only the names of this share are given
  std::size_t position = 0;  // of the next name in the whole list
};

// Where a name is copied, NUL-terminated: the caller's bytes at first, a
// larger block of the heap once a name needs it (`owned`, which the caller
// frees), so that a name is kept whole whatever its length.
struct name_slot {
  char* bytes;
  std::size_t capacity;
  std::size_t length;
  char* owned;
  bool out_of_memory;  // a part of the name found no room: the name is not whole
};

enum class name_status { taken, wanting_input, none };

// The next name into `into`: taken; wanting_input when the bytes read so far
// hold no whole name (call read_input once standard input is ready, then
// this again with the same slot); none once there is none. Every line is a
// name, an empty one too; a last line without its separator as well. Names
// of other shares are read and passed over.
name_status next_name(name_source& source, name_slot& into);
// One read of standard input into the source's buffer, after next_name said
// wanting_input: the buffer is empty and its end not met.
void read_input(name_source& source);

}  // namespace lot
