// Reading the side channel's record: one flat JSON object of numbers, strings and nulls.
#include "json/where_record.h"

namespace json {

namespace {

struct reader {
  std::string_view in;
  std::size_t at = 0;

  bool eat(char c) {
    if (at >= in.size() || in[at] != c) return false;
    ++at;
    return true;
  }
  bool eat(std::string_view word) {
    if (in.size() - at < word.size() || std::string_view(in.data() + at, word.size()) != word) return false;
    at += word.size();
    return true;
  }
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends a byte while `out` has room; what does not fit is dropped.
void keep(char* out, std::size_t capacity, std::size_t& length, char c) {
  if (length < capacity) out[length++] = c;
}

// A JSON string into `out` (what does not fit is dropped); false when the
// text is no string. The record escapes with \u only the bytes below 0x80
// and the C1 controls, U+0080 to U+009F, whose UTF-8 is C2 then the code.
bool read_string(reader& r, char* out, std::size_t capacity, std::size_t& length) {
  length = 0;
  if (!r.eat('"')) return false;
  while (r.at < r.in.size() && r.in[r.at] != '"') {
    char c = r.in[r.at++];
    if (c == '\\') {
      if (r.at >= r.in.size()) return false;
      const char e = r.in[r.at++];
      switch (e) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case '"':
        case '\\':
        case '/': c = e; break;
        case 'u': {
          int code = 0;
          for (int k = 0; k < 4; ++k) {
            const int v = r.at < r.in.size() ? hex_value(r.in[r.at++]) : -1;
            if (v < 0) return false;
            code = code * 16 + v;
          }
          if (code >= 0xA0) return false;
          if (code >= 0x80) keep(out, capacity, length, '\xC2');
          c = static_cast<char>(code);
          break;
        }
        default: return false;
      }
    }
    keep(out, capacity, length, c);
  }
  return r.eat('"');
}

// A number of at most 18 digits, or null (-1).
bool read_number(reader& r, std::int64_t& value) {
  if (r.eat("null")) {
    value = -1;
    return true;
  }
  value = 0;
  const std::size_t start = r.at;
  while (r.at < r.in.size() && r.in[r.at] >= '0' && r.in[r.at] <= '9' && r.at - start < 18) {
    value = value * 10 + (r.in[r.at++] - '0');
  }
  return r.at > start;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The exact bytes from base64 into the text; false for anything else.
bool decode_base64(std::string_view b64, where_fields& w) {
  if (b64.size() % 4 != 0) return false;
  w.text_length = 0;
  for (std::size_t i = 0; i < b64.size(); i += 4) {
    std::uint32_t group = 0;
    int pads = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = b64[i + k];
      const int v = c == '=' && k >= 2 && i + 4 == b64.size() ? 0 : base64_value(c);
      if (v < 0 || (pads > 0 && c != '=')) return false;
      if (c == '=') ++pads;
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    const char bytes[3] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8), static_cast<char>(group)};
    for (int k = 0; k < 3 - pads; ++k) {
      if (w.text_length < sizeof w.text) w.text[w.text_length++] = bytes[k];
    }
  }
  return true;
}

bool read_member(reader& r, where_fields& w) {
  char key[16];
  std::size_t key_length = 0;
  if (!read_string(r, key, sizeof key, key_length) || !r.eat(':')) return false;
  const std::string_view k(key, key_length);
  std::int64_t number = 0;
  if (k == where_key::read) {
    if (!read_number(r, number) || number < 0 || number > 8) return false;
    w.read = static_cast<std::int32_t>(number);
    return true;
  }
  if (k == where_key::line) return read_number(r, w.line);
  if (k == where_key::column) return read_number(r, w.column);
  if (k == where_key::check) return read_string(r, w.check, sizeof w.check, w.check_length);
  if (k == where_key::text) return read_string(r, w.text, sizeof w.text, w.text_length);
  if (k == where_key::text_bytes) {
    // The whole value, as long as a record can be (the side channel's capture
    // holds 4096 bytes), so that each of its digits is checked; the text
    // keeps the first bytes that fit.
    char b64[4096];
    std::size_t length = 0;
    return read_string(r, b64, sizeof b64, length) && decode_base64({b64, length}, w);
  }
  // Other keys (the page, the outcome, the kind and message the record's
  // own fields already give) are passed over.
  char skipped[1];
  std::size_t skipped_length = 0;
  if (r.at < r.in.size() && r.in[r.at] == '"') return read_string(r, skipped, 0, skipped_length);
  return read_number(r, number);
}

}  // namespace

where_fields read_where(std::string_view record) {
  where_fields w;
  reader r{record};
  if (!r.eat('{')) return w;
  do {
    if (!read_member(r, w)) return where_fields{};
  } while (r.eat(','));
  if (!r.eat('}') || !r.eat('\n')) return where_fields{};
  w.known = true;
  return w;
}

}  // namespace json
