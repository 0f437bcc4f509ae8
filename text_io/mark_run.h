// Passing over a run of line marks, page marks and blanks held in memory, with
// the counting that reading them one by one with get would do.
#pragma once

#include <cstddef>
#include <cstdint>

namespace text_io {

// Counters wide enough for any run; the caller stores them back saturated.
struct run_counters {
  std::uint64_t page;
  std::uint64_t line;
  std::uint64_t col;
};

// A byte that a run holds: a line mark, a page mark when `regular`, a blank
// (space or tab).
inline bool is_run_byte(unsigned char ch, bool regular) {
  return ch == '\n' || (ch == '\f' && regular) || ch == ' ' || ch == '\t';
}

// Passes over the leading bytes of bytes[0 .. n) that get passes over or
// returns as blanks: line marks (line + 1, col 1), page marks when `regular`
// (page + 1, line 1) and blanks, space or tab (col + 1). Gives the number of
// bytes passed over; the byte there, if any, is none of these.
std::size_t pass_over_marks(const unsigned char* bytes, std::size_t n, bool regular, run_counters& counters);

}  // namespace text_io
