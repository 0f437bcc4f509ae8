// JSON strings of arbitrary bytes: the valid UTF-8 kept, the rest shown as U+FFFD, and base64 of the exact bytes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace json {

// The room that put_string needs for `length` bytes, its quotes included:
// every byte may become a six-character escape, and no byte yields more.
constexpr std::size_t string_room(std::size_t length) { return 6 * length + 2; }
// The room of put_base64's output for `length` bytes (padded, no quotes).
constexpr std::size_t base64_room(std::size_t length) { return (length + 2) / 3 * 4; }

// True when `bytes` are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Writes `bytes` as a JSON string, quotes included, at out[at...]; gives the
// position after it. Quotes, backslashes and control characters are escaped;
// each maximal ill-formed subsequence becomes U+FFFD. Writes nothing and
// gives `at` back when `out` lacks string_room(bytes.size()) past `at`.
std::size_t put_string(std::span<char> out, std::size_t at, std::string_view bytes);

// Writes the base64 form of `bytes` (standard alphabet, padded) at out[at...];
// gives the position after it, or `at` when `out` lacks the room.
std::size_t put_base64(std::span<char> out, std::size_t at, std::string_view bytes);

}  // namespace json
