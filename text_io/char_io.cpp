// The character primitives: one byte or the end-of-file value, one byte of push-back.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/text_io.h"

namespace text_io {

int getc(file_type file) {
  const int ch = platform::get_char(file->stream);
  if (ch == eof_value && platform::has_error(file->stream)) {
    failures::raise_exception(failures::DEVICE_ERROR, "a-textio:712");
  }
  return ch;
}

void ungetc(int ch, file_type file) {
  if (ch == eof_value) return;
  if (platform::unget_char(ch, file->stream) == eof_value) {
    failures::raise_exception(failures::DEVICE_ERROR, "a-textio:1664");
  }
}

int nextc(file_type file) {
  const int ch = platform::get_char(file->stream);
  if (ch == eof_value) {
    if (platform::has_error(file->stream)) failures::raise_exception(failures::DEVICE_ERROR, "a-textio:896");
    return ch;
  }
  if (platform::unget_char(ch, file->stream) == eof_value) {
    failures::raise_exception(failures::DEVICE_ERROR, "a-textio:901");
  }
  return ch;
}

}  // namespace text_io
