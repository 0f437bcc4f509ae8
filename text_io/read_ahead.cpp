// Passing over marks and blanks a buffer at a time, for long runs of them in
// front of a field.
#include "text_io/mark_run.h"
#include "text_io/text_io.h"

namespace text_io {

namespace {

count saturated(std::uint64_t value) { return value > count_last ? count_last : static_cast<count>(value); }

}  // namespace

void pass_over_read_ahead(file_type file) {
  // A pending line mark is get's to count first.
  if (file->before_lm) return;
  run_counters c{static_cast<std::uint64_t>(file->page), static_cast<std::uint64_t>(file->line),
                 static_cast<std::uint64_t>(file->col)};
  for (;;) {
    const platform::read_ahead ahead = platform::peek_ahead(file->stream);
    const std::size_t n = pass_over_marks(ahead.first, ahead.count, file->is_regular_file, c);
    platform::consume_ahead(file->stream, n);
    if (n == 0 || n < ahead.count) break;
  }
  file->page = saturated(c.page);
  file->line = saturated(c.line);
  file->col = saturated(c.col);
}

}  // namespace text_io
