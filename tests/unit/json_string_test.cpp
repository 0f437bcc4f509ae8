// JSON strings of arbitrary bytes: escapes, U+FFFD for ill-formed UTF-8, base64, and the room each needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_string.h"

namespace {

std::string as_json(std::string_view bytes) {
  std::vector<char> out(json::string_room(bytes.size()));
  const std::size_t end = json::put_string(out, 0, bytes);
  return {out.data(), end};
}

std::string as_base64(std::string_view bytes) {
  std::vector<char> out(json::base64_room(bytes.size()));
  const std::size_t end = json::put_base64(out, 0, bytes);
  return {out.data(), end};
}

struct string_case {
  std::string bytes;
  std::string json;
  bool valid;
};

const std::string fffd = "\xEF\xBF\xBD";

TEST(json_string, escapes_and_replacements) {
  const std::vector<string_case> cases = {
      {"", "\"\"", true},
      {"releve.dat", "\"releve.dat\"", true},
      {"\\\\FORMAT \"x\"", "\"\\\\\\\\FORMAT \\\"x\\\"\"", true},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\"", true},
      {std::string("a\0b\x01\x1f\x7f", 6), "\"a\\u0000b\\u0001\\u001f\\u007f\"", true},
      {"\xEF\xBB\xBF\\\\M", "\"\xEF\xBB\xBF\\\\\\\\M\"", true},  // a byte order mark is well-formed
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", true},
      {"\xFF", "\"" + fffd + "\"", false},
      {"a\xC3", "\"a" + fffd + "\"", false},                       // cut short at the end
      {"\xE2\x82x", "\"" + fffd + "x\"", false},                    // one U+FFFD for the maximal subpart
      {"\xC0\xAF", "\"" + fffd + fffd + "\"", false},               // overlong: no valid lead
      {"\xE0\x80\x80", "\"" + fffd + fffd + fffd + "\"", false},   // overlong three-byte form
      {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\"", false},   // a surrogate
      {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\"", false},  // past U+10FFFF
      {"\xF0\x9F\x98\"", "\"" + fffd + "\\\"\"", false},
  };
  for (const string_case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(as_json(c.bytes), c.json);
    EXPECT_EQ(json::is_valid_utf8(c.bytes), c.valid);
  }
}

TEST(json_string, base64_of_the_exact_bytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"f", "Zg=="},     {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\xFF\x00\xFE", 3), "/wD+"}, {"\xEF\xBB\xBF\\", "77u/XA=="}};
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(as_base64(bytes), expected);
}

// The worst case fills the room exactly; one byte less and nothing is written.
TEST(json_string, room_is_enough_and_never_passed) {
  const std::string controls(255, '\x01');
  EXPECT_EQ(as_json(controls).size(), json::string_room(controls.size()));
  std::vector<char> short_room(json::string_room(3) - 1, '#');
  EXPECT_EQ(json::put_string(short_room, 0, "\x01\x02\x03"), 0U);
  EXPECT_EQ(std::string(short_room.begin(), short_room.end()), std::string(short_room.size(), '#'));
  std::vector<char> room(10, '#');
  EXPECT_EQ(json::put_string(room, 11, "x"), 11U);  // a start past the end
  EXPECT_EQ(json::put_base64(room, 8, "abc"), 8U);
  EXPECT_EQ(json::put_base64(room, 6, "abc"), 10U);
}

}  // namespace
