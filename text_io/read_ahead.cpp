// Passing over marks and blanks a buffer at a time, for long runs of them in
// front of a field.
#include "text_io/mark_run.h"
#include "text_io/text_io_impl.h"

namespace text_io {

namespace {

count saturated(std::uint64_t value) { return value > count_last ? count_last : static_cast<count>(value); }

// Passes over the marks and blanks at the front of the bytes, counting them
// into the record; gives how many it passed.
std::size_t pass_over(file_type file, const platform::read_ahead& ahead) {
  run_counters c{static_cast<std::uint64_t>(file->page), static_cast<std::uint64_t>(file->line),
                 static_cast<std::uint64_t>(file->col)};
  const std::size_t n = pass_over_marks(ahead.first, ahead.count, file->is_regular_file, c);
  file->page = saturated(c.page);
  file->line = saturated(c.line);
  file->col = saturated(c.col);
  return n;
}

}  // namespace

void pass_over_read_ahead(file_type file) {
  // A pending line mark is get's to count first.
  if (file->before_lm) return;
  // Each refill is the read get would make next, and fails as get's does:
  // the marks passed before it stay counted.
  for (;;) {
    const platform::read_ahead ahead = peek_ahead(file);
    // A field that begins at once, as most do, has no run to class.
    if (ahead.count == 0 || !is_run_byte(ahead.first[0], file->is_regular_file)) return;
    // The first byte is a run's, so n is at least 1: short of the bytes
    // shown, the run ended; all of them, it may go on past them.
    const std::size_t n = pass_over(file, ahead);
    platform::consume_ahead(file->stream, n);
    if (n < ahead.count) return;
  }
}

}  // namespace text_io
