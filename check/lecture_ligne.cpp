// The check run's line reader: one get_line, less a trailing carriage return.
#include "check/vx_h308d2e5.h"
#include "text_io/text_io.h"

namespace check {

std::int32_t lecture_ligne(text_io::file_type ftxt, std::span<char> str, std::int32_t& lon) {
  const std::int32_t stored = text_io::get_line(ftxt, str, 1);
  std::int32_t n = stored;
  if (n > 0 && str[static_cast<std::size_t>(n - 1)] == '\r') --n;
  lon = n;
  return stored;
}

}  // namespace check
