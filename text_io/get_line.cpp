// Reading one line into a caller's fixed buffer, with the line-mark step after it.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/text_io.h"

namespace text_io {

namespace {

constexpr int line_mark = '\n';
constexpr int page_mark = '\f';

// Takes the byte after a line mark when it is a page mark. It is looked at
// where the stream holds it, and left there needs no push-back; where nothing
// is shown it is read and given back.
bool takes_page_mark(file_type file) {
  const platform::read_ahead ahead = peek_ahead(file);
  if (ahead.count > 0) {
    if (ahead.first[0] != page_mark) return false;
    platform::consume_ahead(file->stream, 1);
    return true;
  }
  const int ch = getc(file);
  if (ch == page_mark) return true;
  ungetc(ch, file);
  return false;
}

// Counts a consumed line mark and takes a page mark that follows it. A file
// that is not regular gets no extra read: a pipe or console would wait.
void after_line_mark(file_type file) {
  count_add(file->line, 1);
  file->col = 1;
  const bool page_taken = file->before_lm_pm;
  file->before_lm_pm = false;
  if (page_taken || (file->is_regular_file && takes_page_mark(file))) {
    file->line = 1;
    count_add(file->page, 1);
  }
}

}  // namespace

int get_line(file_type file, std::span<char> item, int first) {
  check_read_status(file);
  int last = first - 1;
  if (item.empty()) return last;
  if (file->before_lm) {
    file->before_lm = false;
    after_line_mark(file);
    return last;
  }
  int ch = getc(file);
  if (ch == eof_value) failures::raise_exception(failures::END_ERROR, "a-textio:617");
  std::size_t stored = 0;
  while (ch != line_mark) {
    item[stored++] = static_cast<char>(ch);
    if (stored == item.size()) {
      count_add(file->col, static_cast<count>(stored));
      return last + static_cast<int>(stored);
    }
    ch = getc(file);
    if (ch == eof_value) break;
  }
  after_line_mark(file);
  return last + static_cast<int>(stored);
}

}  // namespace text_io
