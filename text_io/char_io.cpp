// The character primitives: one byte or the end-of-file value, one byte of push-back.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/text_io_impl.h"

namespace text_io {

// Called once a read has given the end-of-file value, which alone doesn't say whether the data
// ended or the device failed. The stream's error state decides: an error raises DEVICE_ERROR, a
// plain end returns the value.
int end_of_stream(file_type file, std::string_view read_error) {
  if (platform::has_error(file->stream)) failures::raise_exception(failures::DEVICE_ERROR, read_error);
  return eof_value;
}

// The end-of-file value is no byte, so pushing it back does nothing. This lets nextc look ahead at
// the end without a special case.
void push_back(int ch, file_type file, std::string_view refused) {
  if (ch == eof_value) return;
  if (platform::unget_char(ch, file->stream) == eof_value) {
    failures::raise_exception(failures::DEVICE_ERROR, refused);
  }
}

void ungetc(int ch, file_type file) { push_back(ch, file, "a-textio:1664"); }

}  // namespace text_io
