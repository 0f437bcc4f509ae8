// A text built in a caller's fixed buffer: bytes, decimal numbers, and the
// record fields' escapes. Whatever does not fit is dropped and noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lot {

struct text_buffer {
  char* bytes;
  std::size_t capacity;
  std::size_t length = 0;
  bool overflowed = false;

  void add(std::string_view piece);
  void add_byte(unsigned char byte);
  void add_decimal(std::uint64_t value);
  // Hexadecimal digits in upper case, `digits` of them, zeros in front.
  void add_hex(std::uint32_t value, int digits);
  std::string_view view() const { return {bytes, length}; }
};

// The first `n` bytes of `s` (all of it when shorter), and what follows the
// first `n`: string_view's substr throws, which the program does not.
constexpr std::string_view first_bytes(std::string_view s, std::size_t n) { return {s.data(), n < s.size() ? n : s.size()}; }
constexpr std::string_view after_bytes(std::string_view s, std::size_t n) {
  return n < s.size() ? std::string_view(s.data() + n, s.size() - n) : std::string_view();
}

// Whether `s` begins with `prefix`: string_view's starts_with goes through
// substr, whose range check an unoptimised build keeps, and links the throw.
constexpr bool begins_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && first_bytes(s, prefix.size()) == prefix;
}
constexpr bool ends_in(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && after_bytes(s, s.size() - suffix.size()) == suffix;
}

// A text buffer over an array of the caller's.
template <std::size_t n>
text_buffer buffer_over(char (&bytes)[n]) {
  return text_buffer{bytes, n};
}

}  // namespace lot
