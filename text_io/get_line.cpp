// Reading one line into a caller's fixed buffer, with the line-mark step after it.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/text_io.h"

namespace text_io {

namespace {

constexpr int line_mark = '\n';
constexpr int page_mark = '\f';

// Counts a consumed line mark and takes a page mark that follows it. A file
// that is not regular gets no extra read: a pipe or console would wait.
void after_line_mark(file_type file) {
  count_add(file->line, 1);
  file->col = 1;
  if (file->before_lm_pm) {
    file->line = 1;
    count_add(file->page, 1);
    file->before_lm_pm = false;
    return;
  }
  if (!file->is_regular_file) return;
  // The byte after the mark, looked at where the stream holds it: left there,
  // it needs no push-back. Where nothing is shown it is read and given back.
  const platform::read_ahead ahead = peek_ahead(file);
  const int ch = ahead.count > 0 ? ahead.first[0] : getc(file);
  if (ch == page_mark) {
    if (ahead.count > 0) platform::consume_ahead(file->stream, 1);
    file->line = 1;
    count_add(file->page, 1);
    return;
  }
  if (ahead.count == 0) ungetc(ch, file);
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
