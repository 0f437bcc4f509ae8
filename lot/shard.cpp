// Reading a share's K/N, and the size of a share of a list of known length.
#include "lot/shard.h"

namespace lot {

namespace {

// Decimal digits up to `stop` (or the end), at most nine of them: so a
// count is never past max_share_count.
static_assert(max_share_count == 999999999, "nine digits at most");
bool read_count(std::string_view& text, char stop, std::size_t& value) {
  std::size_t digits = 0;
  value = 0;
  while (!text.empty() && text.front() != stop) {
    const char c = text.front();
    if (c < '0' || c > '9' || ++digits > 9) return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
    text.remove_prefix(1);
  }
  return digits > 0;
}

}  // namespace

bool read_share(std::string_view text, share& into) {
  std::size_t index = 0;
  std::size_t count = 0;
  if (!read_count(text, '/', index) || text.empty()) return false;
  text.remove_prefix(1);
  if (!read_count(text, '/', count) || !text.empty()) return false;
  if (count == 0 || index >= count) return false;
  into = {index, count};
  return true;
}

std::size_t share_size(std::size_t total, share part) {
  return total / part.count + (part.index < total % part.count ? 1 : 0);
}

}  // namespace lot
