// Reading one character, counting the line marks and page marks passed over.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/text_io_impl.h"

namespace text_io {

namespace {
constexpr int line_mark = '\n';
constexpr int page_mark = '\f';
}  // namespace

char get(file_type file) {
  check_read_status(file);
  if (file->before_lm) {
    file->before_lm = false;
    file->col = 1;
    if (file->before_lm_pm) {
      file->line = 1;
      count_add(file->page, 1);
      file->before_lm_pm = false;
    } else {
      count_add(file->line, 1);
    }
  }
  for (;;) {
    const int ch = getc(file);
    if (ch == eof_value) failures::raise_exception(failures::END_ERROR, "a-textio:396");
    if (ch == line_mark) {
      count_add(file->line, 1);
      file->col = 1;
    } else if (ch == page_mark && file->is_regular_file) {
      count_add(file->page, 1);
      file->line = 1;
    } else {
      // A page mark in a file that is not regular also lands here and is returned as a character.
      count_add(file->col, 1);
      return static_cast<char>(ch);
    }
  }
}

}  // namespace text_io
