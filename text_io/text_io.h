// The text files as the check run sees them: open and close, a line in and
// out, an integer field in, and where a file stands. The record and the
// primitives beneath are text_io's own (text_io/text_io_impl.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace text_io {

// 0 .. 2147483647; counters stop at the top instead of passing it.
using count = std::int32_t;

enum class file_mode : std::uint8_t { in_file = 0, inout_file = 1, out_file = 2, append_file = 3 };

// A text file: null while closed. Its record is text_io's.
struct text_afcb;
using file_type = text_afcb*;

// The module's start-up, for the lifecycle: the standard files, and its
// share of the end-of-run clean-up.
void initialize();

void open(file_type& file, file_mode mode, std::string_view name, std::string_view form);
void close(file_type& file);

// Reads one line into `item`, whose first position has index `first`;
// gives the index of the last character stored, first - 1 when none.
int get_line(file_type file, std::span<char> item, int first = 1);

void put_line(file_type file, std::string_view item);
void put_line(std::string_view item);  // on the current output

// Where an open file stands: its page, line and column counters.
struct position {
  count page;
  count line;
  count col;
};
position position_of(file_type file);  // an open file

constexpr int field_capacity = 255;
// Positions 1 .. 255 are used; position 0 is never stored into.
using field_buffer = std::array<char, field_capacity + 1>;

// Where a field of width 0 began, as the file's counters stood once the
// blanks and marks before it were passed over, and the bytes it loaded: what
// a caller needs to say where a read stopped. `begun` stays false when the
// file ended, or failed, before the field began.
struct field_seen {
  bool begun = false;
  position at = {0, 0, 0};
  field_buffer buf;  // positions 1 .. length, as the loader stored them
  count length = 0;  // the bytes loaded, a byte refused at the capacity included
};

// The integer text input instance of the check run, which reads with width 0:
// the field delimited by its own syntax. The read notes in `seen` where the
// field began and what it loaded, before the value is judged (so also when
// the read fails).
namespace iio {
std::int32_t get(file_type file, field_seen& seen);
}

}  // namespace text_io
