// The run of marks and blanks in front of a field, 64 bytes at a time: each
// kind of byte becomes a 64-bit mask of its places in the block.
#include "text_io/mark_run.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>

namespace text_io {

namespace {

constexpr std::size_t block = 64;

struct block_masks {
  std::uint64_t lm;     // line marks
  std::uint64_t pm;     // page marks (of a regular file)
  std::uint64_t blank;  // spaces and tabs
};

#if defined(__SSE2__)
std::uint64_t places_of(const __m128i (&v)[4], char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  std::uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], wanted)));
    mask |= static_cast<std::uint64_t>(bits) << (16 * k);
  }
  return mask;
}

block_masks masks_of(const unsigned char* b, bool regular) {
  __m128i v[4];
  for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
  return {places_of(v, '\n'), regular ? places_of(v, '\f') : 0, places_of(v, ' ') | places_of(v, '\t')};
}
#else
std::uint64_t places_of(const unsigned char* b, unsigned char c) {
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < block; ++k) mask |= static_cast<std::uint64_t>(b[k] == c) << k;
  return mask;
}

block_masks masks_of(const unsigned char* b, bool regular) {
  return {places_of(b, '\n'), regular ? places_of(b, '\f') : 0, places_of(b, ' ') | places_of(b, '\t')};
}
#endif

// The places after the highest place set in `mask`; every place when none is.
std::uint64_t after_last(std::uint64_t mask) {
  if (mask == 0) return ~std::uint64_t{0};
  const int last = 63 - std::countl_zero(mask);
  return last == 63 ? 0 : ~std::uint64_t{0} << (last + 1);
}

void count_block(const block_masks& m, run_counters& c) {
  c.page += static_cast<std::uint64_t>(std::popcount(m.pm));
  if (m.pm != 0) c.line = 1 + static_cast<std::uint64_t>(std::popcount(m.lm & after_last(m.pm)));
  else c.line += static_cast<std::uint64_t>(std::popcount(m.lm));
  if (m.lm != 0) c.col = 1 + static_cast<std::uint64_t>(std::popcount(m.blank & after_last(m.lm)));
  else c.col += static_cast<std::uint64_t>(std::popcount(m.blank));
}

bool is_blank(unsigned char ch) { return ch == ' ' || ch == '\t'; }

// One byte as get counts it; false for a byte that ends the run.
bool count_byte(unsigned char ch, bool regular, run_counters& c) {
  if (ch == '\n') {
    ++c.line;
    c.col = 1;
  } else if (ch == '\f' && regular) {
    ++c.page;
    c.line = 1;
  } else if (is_blank(ch)) {
    ++c.col;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::size_t pass_over_marks(const unsigned char* bytes, std::size_t n, bool regular, run_counters& counters) {
  std::size_t i = 0;
  for (; n - i >= block; i += block) {
    const block_masks m = masks_of(bytes + i, regular);
    if ((m.lm | m.pm | m.blank) != ~std::uint64_t{0}) break;
    count_block(m, counters);
  }
  while (i < n && count_byte(bytes[i], regular, counters)) ++i;
  return i;
}

}  // namespace text_io
