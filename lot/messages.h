// The companion's own lines on standard error: one write request each, so
// that they never interleave with another program's.
#pragma once

#include <string_view>

namespace lot {

constexpr std::string_view program_name = "vx_h308d2e5-lot";

// "vx_h308d2e5-lot : " followed by the pieces and a line feed.
void complain(std::string_view first, std::string_view second = {}, std::string_view third = {});
// The bytes as they are, to standard output or standard error; false when refused.
bool write_whole(bool to_error, std::string_view bytes);

}  // namespace lot
