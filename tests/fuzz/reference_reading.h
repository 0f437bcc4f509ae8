// An independent reading of input bytes by the rules of the integer field and
// of the descriptor check, written apart from the run-time: the fuzz targets'
// oracle. It works on the whole input at once, with positions instead of a
// stream and plain 64-bit arithmetic instead of the scan's overflow tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "failures/exception_data.h"

namespace fuzz_reference {

struct counters {
  std::int64_t page = 1;
  std::int64_t line = 1;
  std::int64_t col = 1;
};

// One integer field read with width 0, from `start` on, from a regular file
// or (`regular` false) from one that is not, where a page mark is a character.
struct field_reading {
  const failures::exception_data* kind = nullptr;  // null: `value` was read
  std::string_view message;
  std::int32_t value = 0;
  std::size_t field_start = 0;  // first byte of the field, after the leading matter
  counters at_start;            // page, line and col at field_start
  std::size_t next = 0;         // the byte left next; the input's size at its end
  counters after;               // page, line and col after the call
};

field_reading read_field(std::string_view input, std::size_t start, counters before = {}, bool regular = true);

// The whole check run on a descriptor file holding `input`; one that is not
// regular gets no look-ahead after a line mark, so a page mark there is not
// taken with it.
// Where the run stopped: the read that a check judged (read 7 for a pass),
// or the read during which a failure came; the counters where its text
// begins (at the end of the file, where the reading stood); the bytes it
// took, a trailing carriage return included, and the field's bytes loaded.
struct where_reading {
  int read = 0;  // 1 .. 8
  counters at;
  std::string text;
};

struct run_reading {
  std::string output;                              // what it writes to the current output
  const failures::exception_data* kind = nullptr;  // the failure that leaves it, or null
  std::string_view message;
  where_reading where;
};

run_reading read_descriptor(std::string_view input, bool regular = true);

}  // namespace fuzz_reference
