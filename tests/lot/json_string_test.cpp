// JSON strings of arbitrary bytes: what passes unchanged, what becomes
// U+FFFD (one per maximal ill-formed subsequence) and the exact bytes in base64.
#include "json/json_string.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

std::string encoded(std::string_view bytes) {
  std::string out(json::string_capacity(bytes.size()), '?');
  out.resize(json::write_string(bytes, out.data()));
  return out;
}

std::string base64(std::string_view bytes) {
  std::string out(json::base64_length(bytes.size()) + 4, '?');
  const std::size_t n = json::write_base64(bytes, out.data());
  EXPECT_EQ(n, json::base64_length(bytes.size()));
  out.resize(n);
  return out;
}

struct string_row {
  std::string bytes;
  bool utf8;
  std::string json;
};

const std::string fffd = "\xEF\xBF\xBD";

TEST(JsonString, ValidTextPassesUnchangedAndEachBadSequenceIsOneReplacement) {
  const string_row rows[] = {
      {"", true, "\"\""},
      {"caf\xC3\xA9", true, "\"caf\xC3\xA9\""},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true, "\"\xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\""},
      // The planes between, whose leads take any continuation.
      {"\xF1\x80\x80\x80 \xF3\xBF\xBF\xBF", true, "\"\xF1\x80\x80\x80 \xF3\xBF\xBF\xBF\""},
      {"\xED\x9F\xBF\xEE\x80\x80", true, "\"\xED\x9F\xBF\xEE\x80\x80\""},  // around the surrogates
      {"a\"b\\c\n\r\t\x01\x1F\x7F"s + '\0', true, "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u001F\\u007F\\u0000\""},
      {"caf\xE9", false, "\"caf" + fffd + "\""},                      // Latin-1
      {"\xC0\xAF", false, "\"" + fffd + fffd + "\""},                 // overlong lead: each byte
      {"\xE0\x80\x80", false, "\"" + fffd + fffd + fffd + "\""},     // overlong three-byte form
      {"\xED\xA0\x80", false, "\"" + fffd + fffd + fffd + "\""},     // a surrogate
      {"\xF4\x90\x80\x80", false, "\"" + fffd + fffd + fffd + fffd + "\""},  // past U+10FFFF
      {"\xE2\x82x", false, "\"" + fffd + "x\""},                       // cut short: one for the subpart
      {"\xF0\x9F\x98", false, "\"" + fffd + "\""},                     // cut by the end
      {"\x80\xBF", false, "\"" + fffd + fffd + "\""},                 // lone continuations
      {"\xF5\xFF\xFE", false, "\"" + fffd + fffd + fffd + "\""},
      {"\xE1\x80\xC3\xA9", false, "\"" + fffd + "\xC3\xA9\""},       // the next lead starts anew
      // The C1 controls (CSI is U+009B) escaped as the C0 ones; U+00A0 and
      // a continuation byte 0x9B inside a longer character are text.
      {"\xC2\x80\xC2\x9B[2J\xC2\x9F\xC2\xA0", true, "\"\\u0080\\u009B[2J\\u009F\xC2\xA0\""},
      {"\xE2\x80\x9B", true, "\"\xE2\x80\x9B\""},
      {"\x9B[2J", false, "\"" + fffd + "[2J\""},                     // CSI as a lone byte
  };
  for (const string_row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    EXPECT_EQ(json::is_utf8(row.bytes), row.utf8);
    EXPECT_EQ(encoded(row.bytes), row.json);
  }
}

TEST(JsonString, CapacityHoldsTheWorstCase) {
  const std::string controls(100, '\x01');
  EXPECT_EQ(encoded(controls).size(), json::string_capacity(controls.size()));
  const std::string bad(100, '\xFF');
  EXPECT_LE(encoded(bad).size(), json::string_capacity(bad.size()));
  std::string c1;
  for (int i = 0; i < 50; ++i) c1 += "\xC2\x9B";
  EXPECT_LE(encoded(c1).size(), json::string_capacity(c1.size()));
}

TEST(JsonString, Base64KeepsTheExactBytes) {
  const std::pair<std::string, std::string> rows[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"caf\xE9", "Y2Fm6Q=="}, {"\xFF\xFE\xFD", "//79"}, {"\x00\x10\x83"s, "ABCD"},
  };
  for (const auto& [bytes, expected] : rows) EXPECT_EQ(base64(bytes), expected) << testing::PrintToString(bytes);
}

}  // namespace
