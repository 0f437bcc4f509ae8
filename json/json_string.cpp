// UTF-8 decoding by maximal subparts, the JSON escapes and base64.
#include "json/json_string.h"

#include <cstring>

namespace json {

namespace {

struct byte_range {
  unsigned char low;
  unsigned char high;
};

// The bytes that may follow a lead byte, one range per position: a lead
// fixes the second byte's range (no overlong, no surrogate, at most
// U+10FFFF); later ones are always 0x80 to 0xBF. Length 0: not a lead.
struct lead_form {
  std::size_t length;
  byte_range second;
};

constexpr byte_range continuation{0x80, 0xBF};

lead_form form_of(unsigned char lead) {
  if (lead < 0x80) return {1, continuation};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, continuation};
  if (lead == 0xE0) return {3, {0xA0, 0xBF}};
  if (lead == 0xED) return {3, {0x80, 0x9F}};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, continuation};
  if (lead == 0xF0) return {4, {0x90, 0xBF}};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, continuation};
  if (lead == 0xF4) return {4, {0x80, 0x8F}};
  return {0, continuation};
}

bool within(byte_range r, unsigned char b) { return b >= r.low && b <= r.high; }

// The sequence at `at`: its length, and whether it is well formed. An
// ill-formed one is its maximal subpart: the lead and the bytes that fit
// before the first that does not, at least one byte.
struct sequence {
  std::size_t length;
  bool valid;
};

sequence sequence_at(std::string_view bytes, std::size_t at) {
  const lead_form form = form_of(static_cast<unsigned char>(bytes[at]));
  if (form.length == 0) return {1, false};
  std::size_t n = 1;
  while (n < form.length && at + n < bytes.size()) {
    const unsigned char b = static_cast<unsigned char>(bytes[at + n]);
    if (!within(n == 1 ? form.second : continuation, b)) break;
    ++n;
  }
  return {n, n == form.length};
}

std::size_t put(char* out, std::size_t at, std::string_view piece) {
  std::memcpy(out + at, piece.data(), piece.size());
  return at + piece.size();
}

std::size_t put_escape(char* out, std::size_t at, unsigned char b) {
  at = put(out, at, "\\u00");
  out[at++] = "0123456789ABCDEF"[b >> 4];
  out[at++] = "0123456789ABCDEF"[b & 0xF];
  return at;
}

std::size_t put_ascii(char* out, std::size_t at, unsigned char b) {
  switch (b) {
    case '"': return put(out, at, "\\\"");
    case '\\': return put(out, at, "\\\\");
    case '\n': return put(out, at, "\\n");
    case '\r': return put(out, at, "\\r");
    case '\t': return put(out, at, "\\t");
    default: break;
  }
  if (b >= 0x20 && b != 0x7F) {
    out[at] = static_cast<char>(b);
    return at + 1;
  }
  return put_escape(out, at, b);
}

// A two-byte sequence of U+0080 to U+009F: the C1 controls, which a
// terminal acts on as it does on ESC.
bool is_c1(std::string_view bytes, std::size_t at, const sequence& s) {
  return s.length == 2 && static_cast<unsigned char>(bytes[at]) == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) <= 0x9F;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

std::size_t sequence_length(std::string_view bytes, std::size_t at) {
  const sequence s = sequence_at(bytes, at);
  return s.valid ? s.length : 0;
}

bool is_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const sequence s = sequence_at(bytes, at);
    if (!s.valid) return false;
    at += s.length;
  }
  return true;
}

std::size_t write_string(std::string_view bytes, char* out) {
  std::size_t n = put(out, 0, "\"");
  for (std::size_t at = 0; at < bytes.size();) {
    const sequence s = sequence_at(bytes, at);
    if (!s.valid) n = put(out, n, replacement);
    else if (s.length == 1) n = put_ascii(out, n, static_cast<unsigned char>(bytes[at]));
    else if (is_c1(bytes, at, s)) n = put_escape(out, n, static_cast<unsigned char>(bytes[at + 1]));
    else n = put(out, n, {bytes.data() + at, s.length});
    at += s.length;
  }
  return put(out, n, "\"");
}

std::size_t write_base64(std::string_view bytes, char* out) {
  constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t n = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    unsigned long group = static_cast<unsigned long>(static_cast<unsigned char>(bytes[at])) << 16;
    if (left > 1) group |= static_cast<unsigned long>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[at + 2]);
    out[n++] = digits[(group >> 18) & 0x3F];
    out[n++] = digits[(group >> 12) & 0x3F];
    out[n++] = left > 1 ? digits[(group >> 6) & 0x3F] : '=';
    out[n++] = left > 2 ? digits[group & 0x3F] : '=';
  }
  return n;
}

}  // namespace json
