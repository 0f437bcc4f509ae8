// Reading one integer field: load, scan, check that the scan used the whole field.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "text_io/integer_field.h"

namespace text_io {

void check_end_of_field(const field_buffer& buf, int stop, int ptr, field width) {
  if (ptr > stop) return;
  if (width == 0) failures::raise_exception(failures::DATA_ERROR, "a-tigeau:61");
  for (int j = ptr; j <= stop; ++j) {
    const char c = buf[static_cast<std::size_t>(j)];
    if (c != ' ' && c != '\t') failures::raise_exception(failures::DATA_ERROR, "a-tigeau:66");
  }
}

// Only width 0 is provided: the check run reads its field by the field's own syntax.
std::int32_t get_int(file_type file, field width) {
  field_buffer buf;  // only the loaded positions 1 .. stop are scanned
  int ptr = 1;
  const int stop = load_integer(file, buf);
  const std::int32_t item = scan_integer(buf.data(), ptr, stop);
  check_end_of_field(buf, stop, ptr, width);
  return item;
}

namespace iio {

num get(file_type file, field width) {
  num item = 0;
  if (failures::completes([&] { item = get_int(file, width); })) return item;
  if (!failures::is_current(failures::CONSTRAINT_ERROR)) failures::pass_on();
  failures::raise_exception(failures::DATA_ERROR, "a-tiinio:71 instantiated at vx_h308d2e5:21");
}

}  // namespace iio

}  // namespace text_io
