// The text files as text_io itself sees them: the record (text_io/text_file.h),
// the character primitives and the status tests beneath the operations of
// text_io/text_io.h, which it includes.
#pragma once

#include <span>
#include <string_view>

#include "text_io/text_file.h"
#include "text_io/text_io.h"

namespace text_io {

constexpr int eof_value = -1;

// Reads one character, passing over line marks and page marks.
char get(file_type file);
// Passes over the line marks, page marks and blanks that the stream holds
// read ahead, counting them as get would; get then takes the byte that ends
// them, or meets the end of the file. A read error on the way is get's.
void pass_over_read_ahead(file_type file);

// The primitives beneath the character operations, with the message of each
// caller's failure.
// What a read that gave eof_value met: eof_value at the end of the file,
// DEVICE_ERROR with `read_error` after a read error.
int end_of_stream(file_type file, std::string_view read_error);
// The next byte, taken from the stream's buffer without a call of its own.
inline int read_char(file_type file, std::string_view read_error) {
  const int ch = platform::get_char(file->stream);
  return ch != eof_value ? ch : end_of_stream(file, read_error);
}
void push_back(int ch, file_type file, std::string_view refused);
// The bytes the stream holds read ahead, reading ahead when none are left:
// empty at the end of the file or where the platform cannot show them. The
// read it makes fails as getc's does, with DEVICE_ERROR "a-textio:712": left
// unraised, the next getc would read again and the error would be lost.
// Asked before each line and run, it costs no call of its own.
inline platform::read_ahead peek_ahead(file_type file) {
  const platform::read_ahead ahead = platform::peek_ahead(file->stream);
  if (ahead.count == 0) static_cast<void>(end_of_stream(file, "a-textio:712"));
  return ahead;
}

// Character primitives: a byte 0 .. 255 or eof_value; no counter changes.
// getc is read a byte at a time by the line and character reads.
inline int getc(file_type file) { return read_char(file, "a-textio:712"); }
void ungetc(int ch, file_type file);

void new_line(file_type file, count spacing = 1);
void putc(int ch, file_type file);
void terminate_line(file_type file);
void write_buf(file_type file, const char* block, std::size_t length);

void make_unbuffered(file_type file);

// Read and write status tests shared by the operations: a file that is
// closed, or open in the other direction only, is refused with the failure
// of its kind. Made before every transfer, they cost no call while they pass.
[[noreturn]] void refuse_read(file_type file);
[[noreturn]] void refuse_write(file_type file);
inline void check_read_status(file_type file) {
  if (file == nullptr || file->mode == file_mode::out_file || file->mode == file_mode::append_file) {
    refuse_read(file);
  }
}
inline void check_write_status(file_type file) {
  if (file == nullptr || file->mode == file_mode::in_file) refuse_write(file);
}

}  // namespace text_io
