// JSON strings of any bytes: UTF-8 passes unchanged, each ill-formed
// sequence becomes U+FFFD, and base64 keeps the exact bytes beside it.
// Self-contained: callers give the buffer, nothing is allocated.
#pragma once

#include <cstddef>
#include <string_view>

namespace json {

// The bytes are well-formed UTF-8: no overlong form, no surrogate, nothing
// past U+10FFFF, no sequence cut short.
bool is_utf8(std::string_view bytes);

// The most bytes that write_string makes of `length` bytes, quotes included:
// a control byte takes six (\u001F), a bad byte three (U+FFFD).
constexpr std::size_t string_capacity(std::size_t length) { return 6 * length + 2; }
// The bytes that write_base64 makes of `length` bytes, padding included.
constexpr std::size_t base64_length(std::size_t length) { return (length + 2) / 3 * 4; }

// The JSON string of `bytes`, quotes included, into `out` (at least
// string_capacity(bytes.size()) bytes); its length. Each maximal ill-formed
// subsequence (as Unicode counts them) becomes one U+FFFD; '"', '\\' and the
// controls (below 0x20, DEL, and U+0080 to U+009F) are escaped.
std::size_t write_string(std::string_view bytes, char* out);
// The length of the well-formed UTF-8 sequence that begins at `at` (1 for
// an ASCII byte), 0 when the bytes there begin none.
std::size_t sequence_length(std::string_view bytes, std::size_t at);
// The standard base64 of `bytes` (RFC 4648, with '=' padding), no quotes,
// into `out` (at least base64_length(bytes.size()) bytes); its length.
std::size_t write_base64(std::string_view bytes, char* out);

}  // namespace json
