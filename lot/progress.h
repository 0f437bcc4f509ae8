// What a person watching sees on standard error: a progress line while the
// batch runs (when standard error is a terminal and the records go
// elsewhere), and a summary by verdict and code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lot/codes.h"

namespace lot {

struct progress {
  bool on_terminal;
  bool quiet;
  std::uint64_t started_at;
  std::uint64_t drawn_at = 0;
  std::size_t drawn_length = 0;  // of the line on the terminal, 0 when none
  std::size_t done = 0;
  std::size_t counts[code_count] = {};
};

progress start_progress(bool quiet);
void count_record(progress& p, code c);
// Redraws the line when it is some time since the last; `total` is 0 while unknown.
void show_progress(progress& p, std::size_t total);
// Clears the line and writes the summary, unless quiet.
void show_summary(progress& p);

}  // namespace lot
