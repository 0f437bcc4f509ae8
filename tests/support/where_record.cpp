// Reading back the side channel's record: a small strict parser of one flat JSON object.
#include "tests/support/where_record.h"

namespace test_support {

namespace {

// Reads one line of flat JSON from left to right, and decodes base64 text on its own. The parser
// holds a view of the line and one position that its methods share and move forward, so they must
// be called in the order of the grammar. A failed read gives nullopt, which parse_flat_object
// passes on at once, dropping the keys read so far. No blanks are skipped, so a space between
// tokens is refused.
class parser {
 public:
  explicit parser(std::string_view in) : in_(in) {}

  // Moves on only when the byte matches, so a caller can try ',' and then '}' at the same place.
  bool eat(char c) {
    if (p_ >= in_.size() || in_[p_] != c) return false;
    ++p_;
    return true;
  }
  bool at_end() const { return p_ == in_.size(); }

  std::optional<std::string> string() {
    if (!eat('"')) return std::nullopt;
    std::string out;
    while (p_ < in_.size() && in_[p_] != '"') {
      const auto c = static_cast<unsigned char>(in_[p_++]);
      if (c < 0x20) return std::nullopt;  // a control character is always escaped
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (p_ >= in_.size()) return std::nullopt;
      const char e = in_[p_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          // The record escapes only bytes below 0x80 and the C1 controls
          // (U+0080 to U+009F, C2 and the code in UTF-8) this way.
          if (p_ + 4 > in_.size()) return std::nullopt;
          const unsigned long code = std::stoul(std::string(in_.substr(p_, 4)), nullptr, 16);
          if (code >= 0xA0) return std::nullopt;
          // U+0080 to U+009F take two bytes in UTF-8, the second equal to the code: 0085 becomes
          // C2 85.
          if (code >= 0x80) out += '\xC2';
          out += static_cast<char>(code);
          p_ += 4;
          break;
        }
        default: return std::nullopt;
      }
    }
    // The loop also stops at the end of the input; an unclosed string fails here.
    if (!eat('"')) return std::nullopt;
    return out;
  }

  std::optional<json_value> value() {
    json_value v;
    if (p_ < in_.size() && in_[p_] == '"') {
      auto s = string();
      if (!s) return std::nullopt;
      v.is_string = true;
      v.text = *s;
      return v;
    }
    if (in_.substr(p_, 4) == "null") {
      p_ += 4;
      v.is_null = true;
      return v;
    }
    const std::size_t start = p_;
    while (p_ < in_.size() && in_[p_] >= '0' && in_[p_] <= '9') ++p_;
    // Eighteen digits always fit in int64_t, so stoll cannot overflow; a minus sign leaves no
    // digits and is refused.
    if (p_ == start || p_ - start > 18) return std::nullopt;
    v.number = std::stoll(std::string(in_.substr(start, p_ - start)));
    return v;
  }

 private:
  std::string_view in_;
  std::size_t p_ = 0;
};

}  // namespace

std::optional<std::map<std::string, json_value>> parse_flat_object(std::string_view line) {
  if (!line.ends_with('\n')) return std::nullopt;
  parser p(line.substr(0, line.size() - 1));
  std::map<std::string, json_value> keys;
  if (!p.eat('{')) return std::nullopt;
  // At least one key is needed, so "{}" is refused, as is a comma before the closing brace.
  do {
    auto key = p.string();
    if (!key || !p.eat(':')) return std::nullopt;
    auto v = p.value();
    // A repeated key fails the whole line instead of replacing the earlier value.
    if (!v || keys.count(*key) != 0) return std::nullopt;
    keys[*key] = *v;
  } while (p.eat(','));
  if (!p.eat('}') || !p.at_end()) return std::nullopt;
  return keys;
}

std::optional<std::string> from_base64(std::string_view text) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned group = 0;
    int pads = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only as the last one or two characters of the text; any other '=' is looked
      // up in the alphabet and refused.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pads;
        group <<= 6;
        continue;
      }
      const std::size_t at = alphabet.find(c);
      if (at == std::string_view::npos || pads > 0) return std::nullopt;
      group = group << 6 | static_cast<unsigned>(at);
    }
    // Four 6-bit values make 24 bits, and each pad drops one byte: "QQ==" gives 0x410000, of which
    // only 0x41, 'A', is kept.
    out += static_cast<char>(group >> 16 & 0xFF);
    if (pads < 2) out += static_cast<char>(group >> 8 & 0xFF);
    if (pads < 1) out += static_cast<char>(group & 0xFF);
  }
  return out;
}

}  // namespace test_support
