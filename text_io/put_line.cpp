// Line output: a whole line in one write request, and the line marks beneath it.
#include <algorithm>
#include <array>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/standard_files.h"
#include "text_io/text_io.h"

namespace text_io {

namespace {
// Every line the program writes fits here; a longer one goes out as two writes.
constexpr std::size_t line_block_capacity = 1024;
}  // namespace

void write_buf(file_type file, const char* block, std::size_t length) {
  if (!platform::write_block(block, length, file->stream)) {
    failures::raise_exception(failures::DEVICE_ERROR, "s-fileio:1037");
  }
}

void put_line(file_type file, std::string_view item) {
  check_write_status(file);
  count_add(file->line, 1);
  if (item.size() < line_block_capacity) {
    std::array<char, line_block_capacity> block{};
    std::copy(item.begin(), item.end(), block.begin());
    block[item.size()] = '\n';
    write_buf(file, block.data(), item.size() + 1);
  } else {
    write_buf(file, item.data(), item.size());
    write_buf(file, "\n", 1);
  }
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
