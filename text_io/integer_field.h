// Integer field input: loading one field of a text file, scanning it into a
// value, and the reader `iio` that the check run calls with width 0.
#pragma once

#include <array>
#include <cstdint>

#include "text_io/text_file.h"
#include "text_io/text_io_impl.h"

namespace text_io {

using num = std::int32_t;
using field = std::uint8_t;  // a field width, 0 .. 255 by its type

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

// The integer reader at any width (the check run's, width 0 with a
// field_seen, is in text_io/text_io.h): width 0 reads the field delimited by
// its own syntax, another width that many characters of the current line,
// blanks around the number allowed.
namespace iio {
num get(file_type file, field width = 0);
}

}  // namespace text_io
