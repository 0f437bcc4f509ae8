// The run of marks and blanks in front of a field, classed and counted 16
// bytes at a time in the compiler's portable vectors (SSE2 on x86-64, NEON on
// ARM64): counting is done by vector compares and sums, so nothing asks the
// processor which bit-count instruction it has.
#include "text_io/mark_run.h"

#include <bit>
#include <cstring>

namespace text_io {

namespace {

using bytes16 = unsigned char __attribute__((vector_size(16)));
using words2 = std::uint64_t __attribute__((vector_size(16)));

constexpr std::size_t lanes = 16;
constexpr std::size_t block = 4 * lanes;
// A byte lane counts at most 255: a block adds at most 4 to each lane.
constexpr std::size_t blocks_per_sum = 63;
constexpr std::size_t vectors_per_sum = 255;

bytes16 load(const unsigned char* p) {
  bytes16 v;
  std::memcpy(&v, p, lanes);
  return v;
}

// 0xFF in each lane that holds c, 0 elsewhere.
bytes16 places_of(bytes16 v, unsigned char c) { return std::bit_cast<bytes16>(v == (bytes16{} + c)); }

bool every_lane_set(bytes16 v) {
  const words2 w = std::bit_cast<words2>(v);
  return (w[0] & w[1]) == ~std::uint64_t{0};
}

bool any_lane_set(bytes16 v) {
  const words2 w = std::bit_cast<words2>(v);
  return (w[0] | w[1]) != 0;
}

// The sum of the 16 byte lanes.
std::uint64_t sum_of(bytes16 v) {
  constexpr std::uint64_t low_bytes = 0x00FF00FF00FF00FF;
  const auto sum8 = [](std::uint64_t x) {
    const std::uint64_t pairs = (x & low_bytes) + (x >> 8 & low_bytes);
    return pairs * 0x0001000100010001 >> 48;
  };
  const words2 w = std::bit_cast<words2>(v);
  return sum8(w[0]) + sum8(w[1]);
}

// True when every byte of the block is a line mark.
bool all_line_marks(const unsigned char* p) {
  bytes16 all = ~bytes16{};
#pragma GCC unroll 4
  for (std::size_t k = 0; k < block; k += lanes) all &= places_of(load(p + k), '\n');
  return every_lane_set(all);
}

// The length, in whole blocks, of the run of bare line marks at the front.
// A file of nothing else between its fields is the commonest long run: one
// compare a vector, and its counting is its length, with no second pass.
std::size_t line_marks_run(const unsigned char* bytes, std::size_t n) {
  std::size_t i = 0;
  while (n - i >= block && all_line_marks(bytes + i)) i += block;
  return i;
}

// Gives true when every byte of the block is a mark or a blank, and adds its
// page marks to the lane counts then; changes nothing otherwise.
template <bool regular>
bool take_block(const unsigned char* p, bytes16& pm_lanes) {
  bytes16 all = ~bytes16{};
  bytes16 pm_minus{};  // each hit adds 0xFF: minus the count, modulo 256
#pragma GCC unroll 4
  for (std::size_t k = 0; k < block; k += lanes) {
    const bytes16 v = load(p + k);
    bytes16 mark = places_of(v, '\n') | places_of(v, ' ') | places_of(v, '\t');
    if constexpr (regular) {
      const bytes16 pm = places_of(v, '\f');
      mark |= pm;
      pm_minus += pm;
    }
    all &= mark;
  }
  if (!every_lane_set(all)) return false;
  pm_lanes -= pm_minus;
  return true;
}

// The length of the run of marks and blanks at the front, with the number of
// its page marks.
template <bool regular>
std::size_t run_length(const unsigned char* bytes, std::size_t n, std::uint64_t& pages) {
  std::size_t i = 0;
  for (bool stopped = false; !stopped && n - i >= block;) {
    bytes16 pm_lanes{};
    for (std::size_t k = 0; k < blocks_per_sum && n - i >= block; ++k, i += block) {
      stopped = !take_block<regular>(bytes + i, pm_lanes);
      if (stopped) break;
    }
    pages += sum_of(pm_lanes);
  }
  for (; i < n && is_run_byte(bytes[i], regular); ++i) pages += bytes[i] == '\f' ? 1 : 0;
  return i;
}

// How many of bytes[0 .. n) are c1 or c2.
std::uint64_t count_of(const unsigned char* bytes, std::size_t n, unsigned char c1, unsigned char c2) {
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (n - i >= lanes) {
    bytes16 minus{};
    for (std::size_t k = 0; k < vectors_per_sum && n - i >= lanes; ++k, i += lanes) {
      const bytes16 v = load(bytes + i);
      minus += places_of(v, c1) | places_of(v, c2);
    }
    total += sum_of(bytes16{} - minus);
  }
  for (; i < n; ++i) total += bytes[i] == c1 || bytes[i] == c2 ? 1 : 0;
  return total;
}

// The place after the last c in bytes[0 .. n); 0 when there is none.
std::size_t after_last(const unsigned char* bytes, std::size_t n, unsigned char c) {
  std::size_t i = n;
  for (; i % lanes != 0; --i) {
    if (bytes[i - 1] == c) return i;
  }
  while (i > 0 && !any_lane_set(places_of(load(bytes + i - lanes), c))) i -= lanes;
  for (; i > 0; --i) {
    if (bytes[i - 1] == c) return i;
  }
  return 0;
}

// The counters after a run, as get leaves them: a page mark sets the line to
// 1, a line mark the column; only the marks after the last of each count on.
void count_run(const unsigned char* bytes, std::size_t run, std::uint64_t pages, run_counters& c) {
  std::size_t from = 0;
  if (pages > 0) {
    from = after_last(bytes, run, '\f');
    c.page += pages;
    c.line = 1;
  }
  c.line += count_of(bytes + from, run - from, '\n', '\n');
  from = after_last(bytes, run, '\n');
  if (from > 0) c.col = 1;
  c.col += count_of(bytes + from, run - from, ' ', '\t');
}

}  // namespace

std::size_t pass_over_marks(const unsigned char* bytes, std::size_t n, bool regular, run_counters& counters) {
  // The bare line marks first, then the mixed run after them from the
  // counters they leave, as get would count the one after the other.
  const std::size_t lines = line_marks_run(bytes, n);
  if (lines > 0) {
    counters.line += lines;
    counters.col = 1;
  }
  const unsigned char* rest = bytes + lines;
  std::uint64_t pages = 0;
  const std::size_t run = regular ? run_length<true>(rest, n - lines, pages) : run_length<false>(rest, n - lines, pages);
  count_run(rest, run, pages, counters);
  return lines + run;
}

}  // namespace text_io
