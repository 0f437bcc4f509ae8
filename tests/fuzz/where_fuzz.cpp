// libFuzzer target: the companion's reader of the side channel's record on
// any bytes. Whatever it reads stays within its fields' ranges; a record that
// the test suite's strict reader (tests/support/where_record.cpp) takes, of
// the keys' expected types, it reads with the same values; one of another
// type it refuses whole.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/where_record.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/where_record.h"

namespace {

using fuzz_support::broken;
using test_support::json_value;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The strict reader takes a \u escape's digits by std::stoul, which takes
// a sign or blanks and stops short at a bad digit: it is asked only where
// every \u has four hexadecimal digits.
bool escapes_are_plain(std::string_view input) {
  for (std::size_t at = input.find("\\u"); at != std::string_view::npos; at = input.find("\\u", at + 1)) {
    if (input.size() - at < 6) return false;
    for (std::size_t k = 2; k < 6; ++k) {
      if (!is_hex(input[at + k])) return false;
    }
  }
  return true;
}

void check_ranges(const json::where_fields& w, std::string_view input) {
  if (!w.known) {
    if (w.read != 0 || w.line != -1 || w.column != -1 || w.text_length != 0 || w.check_length != 0) {
      broken("a record refused tells nothing", "the empty fields", "some field set", input);
    }
    return;
  }
  if (w.read < 0 || w.read > 8) broken("read is 0 to 8", "0..8", std::to_string(w.read), input);
  if (w.line < -1 || w.column < -1) broken("line and column are numbers or null", ">= -1", "below", input);
  if (w.text_length > sizeof w.text || w.check_length > sizeof w.check) {
    broken("the texts stay within their fields", "at most the field's size", "more", input);
  }
}

// What the companion must read from a record of these keys, or nullopt
// when a key of its own has a value of another type.
struct expected_fields {
  std::int32_t read = 0;
  std::int64_t line = -1;
  std::int64_t column = -1;
  std::string check;
  std::string text;
  std::optional<std::string> other_text;  // with both text and text_bytes: the later one wins
};

std::optional<std::int64_t> number_or_null(const json_value& v) {
  if (v.is_string) return std::nullopt;
  return v.is_null ? -1 : v.number;
}

std::optional<expected_fields> expect(const std::map<std::string, json_value>& keys) {
  expected_fields e;
  std::optional<std::string> text;
  std::optional<std::string> bytes;
  for (const auto& [key, v] : keys) {
    if (key == "read") {
      if (v.is_string || v.is_null || v.number > 8) return std::nullopt;
      e.read = static_cast<std::int32_t>(v.number);
    } else if (key == "line" || key == "column") {
      const std::optional<std::int64_t> n = number_or_null(v);
      if (!n) return std::nullopt;
      (key == "line" ? e.line : e.column) = *n;
    } else if (key == "check") {
      if (!v.is_string) return std::nullopt;
      e.check = v.text.substr(0, sizeof json::where_fields{}.check);
    } else if (key == "text") {
      if (!v.is_string) return std::nullopt;
      text = v.text;
    } else if (key == "text_bytes") {
      if (!v.is_string) return std::nullopt;
      bytes = test_support::from_base64(v.text);
      if (!bytes) return std::nullopt;
    }
  }
  const std::size_t room = sizeof json::where_fields{}.text;
  if (text) e.text = text->substr(0, room);
  if (bytes) e.text = bytes->substr(0, room);
  if (text && bytes) e.other_text = text->substr(0, room);
  return e;
}

void check_against_reference(const json::where_fields& w, std::string_view input) {
  if (!escapes_are_plain(input)) return;
  const auto keys = test_support::parse_flat_object(input);
  if (!keys) return;  // duplicate keys, control bytes, bytes after the line: the companion is the laxer
  const std::optional<expected_fields> e = expect(*keys);
  if (!e) {
    if (w.known) broken("a key of the wrong type refuses the record", "unknown", "known", input);
    return;
  }
  if (!w.known) broken("a record of the expected types is read", "known", "unknown", input);
  const std::string text(w.text, w.text_length);
  if (text != e->text && (!e->other_text || text != *e->other_text)) broken("the text's bytes", e->text, text, input);
  const std::string check(w.check, w.check_length);
  if (check != e->check) broken("the check word", e->check, check, input);
  if (w.read != e->read) broken("the read", std::to_string(e->read), std::to_string(w.read), input);
  if (w.line != e->line || w.column != e->column) {
    broken("line and column", std::to_string(e->line) + ":" + std::to_string(e->column),
           std::to_string(w.line) + ":" + std::to_string(w.column), input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const json::where_fields w = json::read_where(input);
  check_ranges(w, input);
  check_against_reference(w, input);
  return 0;
}
