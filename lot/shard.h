// Shares of a list by index, as a scheduler's array of tasks numbers them:
// name i (from 0) falls to share i mod N, so that N companions given the same
// list check every name exactly once, each without counting the list first.
#pragma once

#include <cstddef>
#include <string_view>

namespace lot {

struct share {
  std::size_t index = 0;  // K
  std::size_t count = 1;  // N: 1 is the whole list
};

// The most shares a list is dealt into.
constexpr std::size_t max_share_count = 999999999;

// "K/N" in decimal digits alone, 0 <= K < N <= max_share_count; false (and
// `into` unchanged) for anything else.
bool read_share(std::string_view text, share& into);
// How many of `total` names fall to the share.
std::size_t share_size(std::size_t total, share part);
// Whether the name at `position` (from 0) falls to the share.
inline bool in_share(std::size_t position, share part) { return position % part.count == part.index; }

}  // namespace lot
