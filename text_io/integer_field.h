// Integer field input: loading one field of a text file, scanning it into a
// value, and the reader `iio` that the check run calls with width 0.
#pragma once

#include <array>
#include <cstdint>

#include "text_io/text_file.h"
#include "text_io/text_io.h"

namespace text_io {

using num = std::int32_t;
using field = std::uint8_t;  // a field width, 0 .. 255 by its type
constexpr int field_capacity = 255;

// Positions 1 .. 255 are used; position 0 is never stored into.
using field_buffer = std::array<char, field_capacity + 1>;

// Where a field of width 0 began, as the file's counters stood once the
// blanks and marks before it were passed over, and the bytes it loaded: what
// a caller needs to say where a read stopped. `begun` stays false when the
// file ended, or failed, before the field began.
struct field_seen {
  bool begun = false;
  count page = 0;
  count line = 0;
  count col = 0;
  field_buffer buf;  // positions 1 .. the bytes loaded, as the reader loads them
};

// --- loading: `ptr` is the last stored position ----------------------------
void load_skip(file_type file);
int load_integer(file_type file, field_buffer& buf, field_seen* seen = nullptr);
int store_char(file_type file, int ch, field_buffer& buf, int ptr);
void load(file_type file, char c1, char c2, field_buffer& buf, int& ptr);
void load(file_type file, char c1, char c2, field_buffer& buf, int& ptr, bool& loaded);
void load(file_type file, char c, field_buffer& buf, int& ptr);
void load_digits(file_type file, field_buffer& buf, int& ptr, bool& loaded);
void load_digits(file_type file, field_buffer& buf, int& ptr);
void load_extended_digits(file_type file, field_buffer& buf, int& ptr, bool& loaded);
void load_extended_digits(file_type file, field_buffer& buf, int& ptr);
// The loader's own byte read and push-back, on the stream directly.
inline int loader_getc(file_type file) { return read_char(file, "a-tigeau:103"); }
inline void loader_ungetc(int ch, file_type file) { push_back(ch, file, "a-tigeau:474"); }

// --- scanning `str` positions `ptr` .. `max` (1-based); failures raise
// CONSTRAINT_ERROR, which the reader turns into DATA_ERROR -------------------
std::int32_t scan_integer(const char* str, int& ptr, int max);
std::uint32_t scan_unsigned(const char* str, int& ptr, int max);
void scan_sign(const char* str, int& ptr, int max, bool& minus, int& start);
std::int32_t scan_exponent(const char* str, int& ptr, int max);
void scan_underscore(const char* str, int& p, int max, bool ext);

// --- a field of a given width (not 0): up to `width` characters of the line
int load_width(file_type file, field width, field_buffer& buf);
void string_skip(const field_buffer& buf, int& ptr, int stop);

void check_end_of_field(const field_buffer& buf, int stop, int ptr, field width);
std::int32_t get_int(file_type file, field width, field_buffer& buf, field_seen* seen);

// The integer text input instance of the check run, which reads with width 0:
// the field delimited by its own syntax. Another width reads that many
// characters of the current line, blanks around the number allowed.
namespace iio {
num get(file_type file, field width = 0);
// The same read at width 0, noting in `seen` where the field began and what
// it loaded, before the value is judged (so also when the read fails).
num get(file_type file, field_seen& seen);
}

}  // namespace text_io
