// The reference reading of an integer field and of a descriptor file.
#include "tests/fuzz/reference_reading.h"

#include <algorithm>
#include <limits>

namespace fuzz_reference {

namespace {

constexpr std::string_view instance_message = "a-tiinio:71 instantiated at vx_h308d2e5:21";
constexpr std::size_t field_capacity = 255;
constexpr std::uint64_t magnitude_last = 4294967295U;
constexpr std::uint64_t past_last = magnitude_last + 1;  // every magnitude beyond the last

// The byte at `i` as 0 .. 255, or -1 past the end.
int at(std::string_view in, std::size_t i) { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The value of a digit of a based part, or -1.
int extended_value(int c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// a * b + c, held at past_last once beyond the last magnitude.
std::uint64_t grow(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  if (a >= past_last) return past_last;
  const std::uint64_t r = a * b + c;  // a < 2^32 and b <= 16: no 64-bit overflow
  return r > magnitude_last ? past_last : r;
}

// --- loading: where the field that starts at `p` ends, without a length limit

// A run of digits in which an underscore is taken only right after a digit.
std::size_t run_end(std::string_view in, std::size_t p, bool extended, bool after_digit) {
  for (;; ++p) {
    const int c = at(in, p);
    if (extended ? extended_value(c) >= 0 : is_digit(c)) after_digit = true;
    else if (c == '_' && after_digit) after_digit = false;
    else return p;
  }
}

std::size_t field_end(std::string_view in, std::size_t p) {
  if (at(in, p) == '+' || at(in, p) == '-') ++p;
  if (!is_digit(at(in, p))) return p;
  p = run_end(in, p, false, false);
  const int opener = at(in, p);
  if (opener == '#' || opener == ':') {
    p = run_end(in, p + 1, true, false);
    if (at(in, p) == opener) ++p;
  }
  if (at(in, p) == 'E' || at(in, p) == 'e') {
    ++p;
    if (at(in, p) == '+' || at(in, p) == '-') ++p;
    if (is_digit(at(in, p))) p = run_end(in, p, false, false);
  }
  return p;
}

// --- scanning a loaded field

struct scan_result {
  bool fails = true;      // the scan cannot take the field
  bool leftover = false;  // the scan took a value but left characters of the field
  std::int32_t value = 0;
};

// Digits and single underscores from `p`, each underscore followed by a digit;
// moves `p` past the run, or gives false when an underscore is bad.
bool decimal_run(std::string_view f, std::size_t& p, std::uint64_t& value) {
  while (is_digit(at(f, p)) || at(f, p) == '_') {
    if (at(f, p) == '_') {
      if (!is_digit(at(f, p + 1))) return false;
    } else {
      value = grow(value, 10, static_cast<std::uint64_t>(at(f, p) - '0'));
    }
    ++p;
  }
  return true;
}

// The based part after the opener at `ptr`: the magnitude, and `ptr` past the
// closer; when no digit follows the opener the base itself, `ptr` unmoved.
bool based_part(std::string_view f, std::size_t& ptr, std::uint64_t base, bool& overflow, std::uint64_t& magnitude) {
  const int opener = at(f, ptr);
  std::uint64_t based = 0;
  for (std::size_t k = ptr + 1;;) {
    const int digit = extended_value(at(f, k));
    if (digit < 0) {
      magnitude = base;
      return true;
    }
    if (static_cast<std::uint64_t>(digit) >= base) overflow = true;
    else based = grow(based, base, static_cast<std::uint64_t>(digit));
    ++k;
    if (k >= f.size()) return false;  // not closed
    if (at(f, k) == opener) {
      ptr = k + 1;
      magnitude = based;
      return true;
    }
    if (at(f, k) == '_') {
      ++k;
      if (extended_value(at(f, k)) < 0) return false;
    }
  }
}

scan_result scan(std::string_view f) {
  const scan_result cannot{};
  std::size_t p = 0;
  bool minus = false;
  if (f.empty()) return cannot;
  if (f[0] == '+' || f[0] == '-') {
    minus = f[0] == '-';
    p = 1;
  }
  if (!is_digit(at(f, p))) return cannot;
  std::uint64_t magnitude = 0;
  if (!decimal_run(f, p, magnitude)) return cannot;
  bool overflow = magnitude >= past_last;
  std::uint64_t base = 10;
  // An opener or an exponent mark counts only when something follows it in the field.
  if (p + 1 < f.size() && (f[p] == '#' || f[p] == ':')) {
    base = magnitude;
    if (base < 2 || base > 16) {
      overflow = true;
      base = 16;
    }
    if (!based_part(f, p, base, overflow, magnitude)) return cannot;
    if (magnitude >= past_last) overflow = true;
  }
  if (p + 1 < f.size() && (f[p] == 'E' || f[p] == 'e')) {
    std::size_t q = p + 1;
    if (f[q] == '+') ++q;
    // A minus sign, or no digit after the mark and sign: the exponent is not used.
    if (f[p + 1] != '-' && is_digit(at(f, q))) {
      std::uint64_t exponent = 0;
      while (is_digit(at(f, q)) || at(f, q) == '_') {
        if (at(f, q) == '_') {
          if (!is_digit(at(f, q + 1))) return cannot;
        } else {
          exponent = std::min<std::uint64_t>(exponent * 10 + static_cast<std::uint64_t>(at(f, q) - '0'), 1000);
        }
        ++q;
      }
      p = q;
      for (std::uint64_t k = 0; magnitude != 0 && k < exponent; ++k) magnitude = grow(magnitude, base, 0);
      if (magnitude >= past_last) return cannot;
    }
  }
  if (overflow) return cannot;
  const auto value = minus ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return cannot;
  }
  return {false, p < f.size(), static_cast<std::int32_t>(value)};
}

// --- the descriptor's lines

class line_reader {
 public:
  line_reader(std::string_view in, bool regular) : in_(in), regular_(regular) {}

  // One line into a buffer of `capacity`, less one trailing carriage return;
  // false when the file is at its end as the read begins. `raw` keeps the
  // bytes taken, that carriage return included.
  bool read(std::size_t capacity, std::string& text) {
    at_ = c_;
    raw.clear();
    if (p_ == in_.size()) return false;
    while (p_ < in_.size() && in_[p_] != '\n') {
      raw += in_[p_++];
      ++c_.col;
      if (raw.size() == capacity) return trimmed(text);  // full: the line mark stays
    }
    // The line mark, or the end of the file, which ends the line as one
    // would as far as the counters go.
    if (p_ < in_.size()) ++p_;
    ++c_.line;
    c_.col = 1;
    // and, in a regular file, a page mark right after it
    if (regular_ && p_ < in_.size() && in_[p_] == '\f') {
      ++p_;
      ++c_.page;
      c_.line = 1;
    }
    return trimmed(text);
  }

  std::size_t position() const { return p_; }
  const counters& now() const { return c_; }
  // Where the last read began.
  const counters& began() const { return at_; }
  void move_to(std::size_t p, counters c) {
    p_ = p;
    c_ = c;
  }

  std::string raw;

 private:
  bool trimmed(std::string& text) const {
    text = raw;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return true;
  }

  std::string_view in_;
  bool regular_;
  std::size_t p_ = 0;
  counters c_;
  counters at_;
};

}  // namespace

field_reading read_field(std::string_view input, std::size_t start, counters before, bool regular) {
  field_reading r;
  counters c = before;
  std::size_t p = start;
  for (; p < input.size(); ++p) {
    const char ch = input[p];
    if (ch == '\n') {
      ++c.line;
      c.col = 1;
    } else if (ch == '\f' && regular) {
      ++c.page;
      c.line = 1;
    } else if (ch == ' ' || ch == '\t') {
      ++c.col;
    } else {
      break;
    }
  }
  r.field_start = p;
  r.at_start = c;
  if (p == input.size()) {
    r.kind = &failures::END_ERROR;
    r.message = "a-textio:396";
    r.next = p;
    r.after = c;
    return r;
  }
  const std::size_t end = field_end(input, p);
  if (end - p > field_capacity) {
    // The character that would be the 256th of the field is read and counted, not kept.
    r.kind = &failures::DATA_ERROR;
    r.message = "a-tigeau:438";
    r.next = p + field_capacity + 1;
    c.col += static_cast<std::int64_t>(field_capacity + 1);
    r.after = c;
    return r;
  }
  const scan_result s = scan(input.substr(p, end - p));
  if (s.fails) {
    r.kind = &failures::DATA_ERROR;
    r.message = instance_message;
  } else if (s.leftover) {
    r.kind = &failures::DATA_ERROR;
    r.message = "a-tigeau:61";
  }
  r.value = s.value;
  r.next = end;
  c.col += static_cast<std::int64_t>(end - p);
  r.after = c;
  return r;
}

run_reading read_descriptor(std::string_view input, bool regular) {
  run_reading r;
  r.output = "Debut d'execution du programme Ada VX_H308D2E5\n";
  line_reader lines(input, regular);
  std::string str;
  std::string nom_fichier;
  // Read `k` of the sequence, noted as where the run stands.
  const auto read_line = [&](int k, std::size_t capacity, std::string& text) {
    const bool got = lines.read(capacity, text);
    r.where = {k, lines.began(), lines.raw};
    return got;
  };
  const auto ends_early = [&r] {
    r.kind = &failures::END_ERROR;
    r.message = "a-textio:617";
    return r;
  };
  const auto fails_check = [&r](std::string_view error_line) {
    r.output += error_line;
    r.output += "\nERREUR : FORMAT NON CONFORME\n";
    return r;
  };
  if (!read_line(1, 255, str)) return ends_early();
  if (str != "\\\\MOLVAN-PESKET") return fails_check("ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU");
  if (!read_line(2, 255, str)) return ends_early();
  if (str != "\\\\FORMAT") return fails_check("ERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU");
  const field_reading code = read_field(input, lines.position(), lines.now(), regular);
  const where_reading code_where =
      code.field_start == input.size()
          ? where_reading{3, code.after, ""}
          : where_reading{3, code.at_start,
                          std::string(input.substr(code.field_start, std::min(code.next - code.field_start,
                                                                              field_capacity)))};
  r.where = code_where;
  if (code.kind != nullptr) {
    r.kind = code.kind;
    r.message = code.message;
    return r;
  }
  lines.move_to(code.next, code.after);
  if (!read_line(4, 255, str)) return ends_early();
  if (code.value != 2) {
    r.where = code_where;
    return fails_check("ERREUR 3 : CODE FORMAT INCORRECT");
  }
  if (!read_line(5, 255, str)) return ends_early();
  if (str != "\\\\FICHIERS") return fails_check("ERREUR 4 : IDENTIFICATEUR FICHIERS NON RECONNU");
  if (!read_line(6, 255, str)) return ends_early();
  if (!read_line(7, 80, nom_fichier)) return ends_early();
  const where_reading name_where = r.where;
  if (!read_line(8, 255, str)) return ends_early();
  if (str != "\\\\FINEND") return fails_check("ERREUR 4 : IDENTIFICATEUR FINEND NON RECONNU");
  r.where = name_where;
  r.output += "Nom du fichier = " + nom_fichier + "\n";
  r.output += "Fin   d'execution du programme Ada VX_H308D2E5\n";
  return r;
}

}  // namespace fuzz_reference
