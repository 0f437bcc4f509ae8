// The progress line, redrawn in place at most five times a second, and the
// summary at the end; each leaves in one write request.
#include "lot/progress.h"

#include "lot/messages.h"
#include "lot/text.h"
#include "platform/spawn.h"

namespace lot {

namespace {

constexpr std::uint64_t redraw_interval_ms = 200;

std::uint64_t elapsed_ms(const progress& p) { return platform::monotonic_milliseconds() - p.started_at; }

void add_rate(text_buffer& line, std::size_t done, std::uint64_t ms) {
  if (ms == 0) return;
  line.add(", ");
  line.add_decimal(done * 1000U / ms);
  line.add(" par seconde");
}

// Blanks over what the last line showed, the cursor back at its start.
void add_erasure(text_buffer& line, std::size_t length) {
  line.add("\r");
  for (std::size_t i = 0; i < length; ++i) line.add(" ");
  line.add("\r");
}

void add_tenths(text_buffer& line, std::uint64_t ms) {
  line.add_decimal(ms / 1000U);
  line.add(",");
  line.add_decimal(ms / 100U % 10U);
}

void add_count_line(text_buffer& text, code c, std::size_t count) {
  const code_facts& f = facts(c);
  text.add("  ");
  text.add(verdict_name(f.verdict_of));
  text.add("\t");
  text.add(f.name);
  text.add("\t");
  text.add_decimal(count);
  text.add("\n");
}

}  // namespace

// Records on the same terminal would land on the progress line: they show
// the progress themselves then.
progress start_progress(bool quiet) {
  const bool watched = platform::is_terminal(platform::standard_error()) && !platform::is_terminal(platform::standard_output());
  return {!quiet && watched, quiet, platform::monotonic_milliseconds()};
}

void count_record(progress& p, code c) {
  ++p.done;
  ++p.counts[static_cast<std::size_t>(c)];
}

void show_progress(progress& p, std::size_t total) {
  if (!p.on_terminal) return;
  const std::uint64_t now = elapsed_ms(p);
  if (p.drawn_length > 0 && now - p.drawn_at < redraw_interval_ms) return;
  char bytes[512];
  text_buffer line = buffer_over(bytes);
  add_erasure(line, p.drawn_length);
  const std::size_t start = line.length;
  line.add_decimal(p.done);
  if (total > 0) {
    line.add(" / ");
    line.add_decimal(total);
  }
  line.add(" repertoires");
  add_rate(line, p.done, now);
  p.drawn_length = line.length - start;
  p.drawn_at = now;
  // A terminal that refuses the line loses only the line.
  static_cast<void>(write_whole(true, line.view()));
}

void show_summary(progress& p) {
  if (p.quiet) return;
  char bytes[4096];
  text_buffer text = buffer_over(bytes);
  if (p.drawn_length > 0) add_erasure(text, p.drawn_length);
  std::size_t by_verdict[3] = {};
  for (std::size_t i = 0; i < code_count; ++i) by_verdict[static_cast<std::size_t>(facts(static_cast<code>(i)).verdict_of)] += p.counts[i];
  const std::uint64_t ms = elapsed_ms(p);
  text.add(program_name);
  text.add(" : ");
  text.add_decimal(p.done);
  text.add(" repertoires en ");
  add_tenths(text, ms);
  text.add(" s : ");
  for (std::size_t v = 0; v < 3; ++v) {
    text.add_decimal(by_verdict[v]);
    text.add(" ");
    text.add(verdict_name(static_cast<verdict>(v)));
    text.add(v < 2 ? ", " : "\n");
  }
  for (std::size_t i = 0; i < code_count; ++i) {
    if (p.counts[i] > 0) add_count_line(text, static_cast<code>(i), p.counts[i]);
  }
  // Nothing is left to tell a standard error that refuses the summary.
  static_cast<void>(write_whole(true, text.view()));
}

}  // namespace lot
