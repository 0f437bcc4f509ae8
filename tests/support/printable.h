// Bytes made readable for a test's message: printable ASCII as it is, the rest as \xNN.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace test_support {

// Bytes shown with every character outside printable ASCII, and the
// backslash, escaped as \xNN.
inline std::string printable(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7f && c != '\\') {
      shown += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
    shown += escaped;
  }
  return shown;
}

}  // namespace test_support
