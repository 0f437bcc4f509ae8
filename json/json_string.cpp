// JSON strings of arbitrary bytes: escapes, the replacement of ill-formed UTF-8, base64.
#include "json/json_string.h"

#include <array>

namespace json {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at bytes[i], or 0 when ill-formed;
// `subpart` receives the length of the maximal ill-formed subpart then (at
// least 1), as Unicode's recommended practice for U+FFFD counts them.
std::size_t sequence_at(std::string_view bytes, std::size_t i, std::size_t& subpart) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = b(i);
  subpart = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= bytes.size()) return 0;
    const unsigned char c = b(i + k);
    if (c < low || c > high) return 0;
    low = 0x80;
    high = 0xBF;
    subpart = k + 1;
  }
  return length;
}

std::size_t put(std::span<char> out, std::size_t at, std::string_view text) {
  for (const char c : text) out[at++] = c;
  return at;
}

std::size_t put_escaped(std::span<char> out, std::size_t at, unsigned char c) {
  constexpr std::string_view hex = "0123456789abcdef";
  switch (c) {
    case '"': return put(out, at, "\\\"");
    case '\\': return put(out, at, "\\\\");
    case '\n': return put(out, at, "\\n");
    case '\r': return put(out, at, "\\r");
    case '\t': return put(out, at, "\\t");
    case '\b': return put(out, at, "\\b");
    case '\f': return put(out, at, "\\f");
    default: break;
  }
  if (c >= 0x20 && c != 0x7F) {
    out[at] = static_cast<char>(c);
    return at + 1;
  }
  at = put(out, at, "\\u00");
  out[at++] = hex[c >> 4];
  out[at++] = hex[c & 0xF];
  return at;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t subpart = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequence_at(bytes, i, subpart);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::size_t put_string(std::span<char> out, std::size_t at, std::string_view bytes) {
  if (at > out.size() || out.size() - at < string_room(bytes.size())) return at;
  out[at++] = '"';
  std::size_t subpart = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequence_at(bytes, i, subpart);
    if (length == 0) {
      // Three bytes for at least one: within the room of six per byte.
      at = put(out, at, replacement);
      i += subpart;
    } else if (length == 1) {
      at = put_escaped(out, at, static_cast<unsigned char>(bytes[i]));
      i += 1;
    } else {
      at = put(out, at, std::string_view(bytes.data() + i, length));
      i += length;
    }
  }
  out[at++] = '"';
  return at;
}

std::size_t put_base64(std::span<char> out, std::size_t at, std::string_view bytes) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (at > out.size() || out.size() - at < base64_room(bytes.size())) return at;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::array<unsigned, 3> b{};
    for (std::size_t k = 0; k < 3 && k < left; ++k) b[k] = static_cast<unsigned char>(bytes[i + k]);
    const unsigned group = b[0] << 16 | b[1] << 8 | b[2];
    out[at++] = alphabet[group >> 18 & 63];
    out[at++] = alphabet[group >> 12 & 63];
    out[at++] = left > 1 ? alphabet[group >> 6 & 63] : '=';
    out[at++] = left > 2 ? alphabet[group & 63] : '=';
  }
  return at;
}

}  // namespace json
