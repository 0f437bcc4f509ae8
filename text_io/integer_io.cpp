// Reading one integer field: load, scan, check that the scan used the whole field.
#include <algorithm>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "text_io/integer_field.h"
#include "text_io/text_io_impl.h"

namespace text_io {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Whatever the characters are; a line mark ends the field early and stays in
// the file, as the file terminator ends it.
int load_width(file_type file, field width, field_buffer& buf) {
  check_read_status(file);
  if (file->before_lm) failures::raise_exception(failures::DATA_ERROR, "a-tigeau:371");
  int ptr = 0;
  for (int taken = 0; taken < width; ++taken) {
    const int ch = loader_getc(file);
    if (ch == eof_value) break;
    if (ch == '\n') {
      loader_ungetc(ch, file);
      break;
    }
    ptr = store_char(file, ch, buf, ptr);
  }
  return ptr;
}

void string_skip(const field_buffer& buf, int& ptr, int stop) {
  while (ptr <= stop && is_blank(buf[static_cast<std::size_t>(ptr)])) ++ptr;
  if (ptr > stop) failures::raise_exception(failures::END_ERROR, "a-tigeau:455");
}

void check_end_of_field(const field_buffer& buf, int stop, int ptr, field width) {
  if (ptr > stop) return;
  if (width == 0) failures::raise_exception(failures::DATA_ERROR, "a-tigeau:61");
  for (int j = ptr; j <= stop; ++j) {
    if (!is_blank(buf[static_cast<std::size_t>(j)])) failures::raise_exception(failures::DATA_ERROR, "a-tigeau:66");
  }
}

std::int32_t get_int(file_type file, field width, field_buffer& buf, field_seen* seen) {
  int ptr = 1;
  const int stop = width == 0 ? load_integer(file, buf, seen) : load_width(file, width, buf);
  if (width != 0) string_skip(buf, ptr, stop);
  const std::int32_t item = scan_integer(buf.data(), ptr, stop);
  check_end_of_field(buf, stop, ptr, width);
  return item;
}

namespace iio {

namespace {

// The bytes loaded since the field began: each moved the column by one, and
// the loader stops at its buffer's capacity, which a refused byte still counts.
void note_loaded(file_type file, field_seen* seen) {
  if (seen != nullptr && seen->begun) seen->length = std::clamp<count>(file->col - seen->at.col, 0, field_capacity);
}

num get_checked(file_type file, field width, field_buffer& buf, field_seen* seen) {
  num item = 0;
  const bool read = failures::completes([&] { item = get_int(file, width, buf, seen); });
  note_loaded(file, seen);
  if (read) return item;
  if (!failures::is_current(failures::CONSTRAINT_ERROR)) failures::pass_on();
  failures::raise_exception(failures::DATA_ERROR, "a-tiinio:71 instantiated at vx_h308d2e5:21");
}

}  // namespace

num get(file_type file, field width) {
  field_buffer buf;  // only the loaded positions 1 .. stop are scanned
  return get_checked(file, width, buf, nullptr);
}

num get(file_type file, field_seen& seen) {
  seen.begun = false;
  return get_checked(file, 0, seen.buf, &seen);
}

}  // namespace iio

}  // namespace text_io
