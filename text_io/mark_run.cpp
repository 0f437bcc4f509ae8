// The run of marks and blanks in front of a field, 64 bytes at a time: each
// kind of byte becomes a 64-bit mask of its places in the block.
#include "text_io/mark_run.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>

namespace text_io {

namespace {

// Inlined into each compiled form of the block loop, so that each gets the
// instructions of its own target.
#define VX_INLINE inline __attribute__((always_inline))

constexpr std::size_t block = 64;

struct block_masks {
  std::uint64_t lm;     // line marks
  std::uint64_t pm;     // page marks (of a regular file)
  std::uint64_t blank;  // spaces and tabs
};

#if defined(__SSE2__)
struct block_vectors {
  __m128i v[4];
};

// The 64-bit mask of the bytes equal to c1 or c2.
VX_INLINE std::uint64_t places_of(const block_vectors& b, char c1, char c2) {
  const __m128i w1 = _mm_set1_epi8(c1);
  const __m128i w2 = _mm_set1_epi8(c2);
  const auto bits = [&](const __m128i& v) {
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, w1), _mm_cmpeq_epi8(v, w2));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits)));
  };
  return bits(b.v[0]) | bits(b.v[1]) << 16 | bits(b.v[2]) << 32 | bits(b.v[3]) << 48;
}

VX_INLINE block_masks masks_of(const unsigned char* bytes, bool regular) {
  const auto* p = reinterpret_cast<const __m128i*>(bytes);
  const block_vectors b{{_mm_loadu_si128(p), _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)}};
  return {places_of(b, '\n', '\n'), regular ? places_of(b, '\f', '\f') : 0, places_of(b, ' ', '\t')};
}
#endif

// The places after the highest place set in `mask`; every place when none is.
VX_INLINE std::uint64_t after_last(std::uint64_t mask) {
  if (mask == 0) return ~std::uint64_t{0};
  const int last = 63 - std::countl_zero(mask);
  return last == 63 ? 0 : ~std::uint64_t{0} << (last + 1);
}

VX_INLINE void count_block(const block_masks& m, run_counters& c) {
  c.page += static_cast<std::uint64_t>(std::popcount(m.pm));
  if (m.pm != 0) c.line = 1 + static_cast<std::uint64_t>(std::popcount(m.lm & after_last(m.pm)));
  else c.line += static_cast<std::uint64_t>(std::popcount(m.lm));
  if (m.lm != 0) c.col = 1 + static_cast<std::uint64_t>(std::popcount(m.blank & after_last(m.lm)));
  else c.col += static_cast<std::uint64_t>(std::popcount(m.blank));
}

VX_INLINE bool is_blank(unsigned char ch) { return ch == ' ' || ch == '\t'; }

// One byte as get counts it; false for a byte that ends the run.
VX_INLINE bool count_byte(unsigned char ch, bool regular, run_counters& c) {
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

// The whole blocks of the run: all of them where the compares come a vector
// at a time; none elsewhere, where every byte is counted one by one.
VX_INLINE std::size_t pass_over_blocks(const unsigned char* bytes, std::size_t n, bool regular,
                                       run_counters& counters) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; n - i >= block; i += block) {
    const block_masks m = masks_of(bytes + i, regular);
    if ((m.lm | m.pm | m.blank) != ~std::uint64_t{0}) break;
    count_block(m, counters);
  }
#endif
  return i;
}

// The block loop, compiled twice below: counting the bits of the masks is a
// single instruction only on processors that have it.
VX_INLINE std::size_t pass_over(const unsigned char* bytes, std::size_t n, bool regular, run_counters& counters) {
  std::size_t i = pass_over_blocks(bytes, n, regular, counters);
  while (i < n && count_byte(bytes[i], regular, counters)) ++i;
  return i;
}

#if defined(__x86_64__)
__attribute__((target("popcnt"))) std::size_t pass_over_with_popcnt(const unsigned char* bytes, std::size_t n,
                                                                   bool regular, run_counters& counters) {
  return pass_over(bytes, n, regular, counters);
}
#endif

}  // namespace

std::size_t pass_over_marks(const unsigned char* bytes, std::size_t n, bool regular, run_counters& counters) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("popcnt")) return pass_over_with_popcnt(bytes, n, regular, counters);
#endif
  return pass_over(bytes, n, regular, counters);
}

}  // namespace text_io
