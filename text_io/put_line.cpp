// Line output: a whole line in one write request, and the line marks beneath it.
#include <algorithm>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "storage/storage.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace text_io {

void write_buf(file_type file, const char* block, std::size_t length) {
  if (!platform::write_block(block, length, file->stream)) {
    failures::raise_exception(failures::DEVICE_ERROR, "s-fileio:1037");
  }
}

void put_line(file_type file, std::string_view item) {
  check_write_status(file);
  const std::size_t length = storage::size_sum(item.size(), 1);
  count_add(file->line, 1);
  // The line and its mark go out as one request from a block on this call's
  // stack, whatever the length; the build probes every page of it, so a block
  // too large for the stack ends as a stack overflow, never past the guard.
  auto* block = PLATFORM_STACK_BLOCK(length);
  std::copy(item.begin(), item.end(), block);
  block[item.size()] = '\n';
  write_buf(file, block, length);
  file->col = 1;
}

void put_line(std::string_view item) { put_line(current_output(), item); }

void putc(int ch, file_type file) {
  if (platform::put_char(ch, file->stream) == eof_value) {
    failures::raise_exception(failures::DEVICE_ERROR, "a-textio:1110");
  }
}

void new_line(file_type file, count spacing) {
  check_write_status(file);
  for (count k = 0; k < spacing; ++k) {
    putc('\n', file);
    count_add(file->line, 1);
  }
  file->col = 1;
}

void make_unbuffered(file_type file) { platform::make_unbuffered(file->stream); }

}  // namespace text_io
