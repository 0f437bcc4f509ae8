// Reading one line into a caller's fixed buffer, with the line-mark step after it.
#include <algorithm>
#include <cstring>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/text_io_impl.h"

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
// `no_page_mark_next`: the byte after the mark has been seen already, in the
// stream's read-ahead that held the mark, and is no page mark; it is left
// where it is without asking the stream again.
void after_line_mark(file_type file, bool no_page_mark_next) {
  count_add(file->line, 1);
  file->col = 1;
  const bool page_taken = file->before_lm_pm;
  file->before_lm_pm = false;
  if (page_taken || (file->is_regular_file && !no_page_mark_next && takes_page_mark(file))) {
    file->line = 1;
    count_add(file->page, 1);
  }
}

// How a line read ended, and what the stream showed after its line mark.
struct line_end {
  bool marked = false;             // a line mark ended it, and was taken
  bool no_page_mark_next = false;  // the byte after that mark was shown: no page mark
};

// Copies the bytes of a line that the stream holds read ahead, from a block
// at a time: up to the line mark (which it takes) or until `item` is full.
// Gives false when it must read on byte by byte: the stream shows no bytes
// (the end, or a buffer the platform cannot show). Reads as getc would.
bool copy_ahead(file_type file, std::span<char> item, std::size_t& stored, line_end& end) {
  for (;;) {
    const platform::read_ahead ahead = peek_ahead(file);
    if (ahead.count == 0) return false;
    const std::size_t room = std::min(item.size() - stored, ahead.count);
    const void* mark = std::memchr(ahead.first, line_mark, room);
    const std::size_t taken = mark == nullptr ? room : static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - ahead.first);
    std::memcpy(item.data() + stored, ahead.first, taken);
    stored += taken;
    end.marked = mark != nullptr;
    const std::size_t given = taken + (end.marked ? 1 : 0);
    // The byte after the mark, when this look shows it, is looked at here.
    end.no_page_mark_next = end.marked && given < ahead.count && ahead.first[given] != page_mark;
    platform::consume_ahead(file->stream, given);
    if (end.marked || stored == item.size()) return true;
  }
}

// The same a byte at a time, from the stream's next byte on; false at the
// end of the file.
bool copy_by_byte(file_type file, std::span<char> item, std::size_t& stored, line_end& end) {
  int ch = getc(file);
  while (ch != eof_value) {
    end.marked = ch == line_mark;
    if (end.marked) return true;
    item[stored++] = static_cast<char>(ch);
    if (stored == item.size()) return true;
    ch = getc(file);
  }
  return false;
}

}  // namespace

int get_line(file_type file, std::span<char> item, int first) {
  check_read_status(file);
  int last = first - 1;
  if (item.empty()) return last;
  if (file->before_lm) {
    file->before_lm = false;
    after_line_mark(file, false);
    return last;
  }
  std::size_t stored = 0;
  line_end end;
  const bool ended = !copy_ahead(file, item, stored, end) && !copy_by_byte(file, item, stored, end);
  if (ended && stored == 0) failures::raise_exception(failures::END_ERROR, "a-textio:617");
  if (!ended && !end.marked) {
    count_add(file->col, static_cast<count>(stored));
  } else {
    after_line_mark(file, end.no_page_mark_next);
  }
  return last + static_cast<int>(stored);
}

}  // namespace text_io
