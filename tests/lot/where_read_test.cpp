// The companion's reading of the side channel's record (json/where_record.h):
// what each kind of record gives, and every record it refuses as a whole.
#include <gtest/gtest.h>

#include <string>

#include "json/where_record.h"

namespace {

// Feeds one-line JSON records to json::read_where and compares the fields that come back with a
// table of expected values. A row whose known is true must match in read, line, column, check and
// text; a row whose known is false need only be refused, so it leaves the later members at their
// defaults. Keys the reader has no field for, such as page or kind, must not make it refuse a
// record.
struct read_case {
  const char* what;
  std::string record;
  bool known;
  std::int32_t read = 0;
  // -1 is what the reader gives when the record has null for the counter or leaves the key out, so
  // a row that omits it expects no place.
  std::int64_t line = -1;
  std::int64_t column = -1;
  std::string check;
  std::string text;
};

// Adds the braces and the final line feed that a whole record needs; rows testing a cut record or
// a missing line feed spell out their string instead.
std::string of(const char* members) { return std::string("{") + members + "}\n"; }

TEST(read_where, gives_the_fields_of_a_record_and_refuses_any_other_text_whole) {
  // The longest row has 344 base64 digits, which decode to 344 / 4 * 3 = 258 zero bytes; the text
  // holds 256, so the rest is dropped and the record is still accepted.
  const read_case cases[] = {
      {"a reject", of(R"("read":3,"check":"code_format","line":4,"column":2,"page":1,"text":"2 x","outcome":"reject")"),
       true, 3, 4, 2, "code_format", "2 x"},
      {"null counters", of(R"("read":1,"line":null,"column":null,"text":"")"), true, 1, -1, -1, "", ""},
      {"the escapes", of(R"("read":8,"text":"\n\r\t\b\f\"\\\/")"), true, 8, -1, -1, "", "\n\r\t\b\f\"\\/"},
      {"\\u in either case", of(R"("read":2,"text":"\u001f\u001F\u008a\u0041")"), true, 2, -1, -1, "", "\x1f\x1f\xC2\x8a" "A"},
      {"text_bytes in place of the text", of("\"read\":7,\"text\":\"\xEF\xBF\xBD\",\"text_bytes\":\"/w==\""), true, 7,
       -1, -1, "", "\xff"},
      {"text_bytes", of(R"("read":7,"text":"x","text_bytes":"/2E=")"), true, 7, -1, -1, "", "\xff" "a"},
      {"a failure's members passed over", of(R"("read":5,"kind":"PROGRAM_ERROR","message":"m","page":12)"), true, 5},
      {"a \\u past the C1 controls", of(R"("read":1,"text":"\u00a0")"), false},
      {"a \\u of a letter past f", of(R"("read":1,"text":"\u00g0")"), false},
      {"a \\u cut short", std::string(R"({"read":1,"text":"\u00)"), false},
      {"an unknown escape", of(R"("read":1,"text":"\q")"), false},
      {"a backslash last", std::string(R"({"read":1,"text":"\)"), false},
      {"base64's other digits", of(R"("read":1,"text_bytes":"+/9z")"), true, 1, -1, -1, "", "\xfb\xff\x73"},
      {"base64 with a byte outside it", of(R"("read":1,"text_bytes":"!w==")"), false},
      {"a record cut inside a number", std::string(R"({"read":1)"), false},
      {"base64 of a bad length", of(R"("read":1,"text_bytes":"/w=")"), false},
      {"base64 with a stray pad", of(R"("read":1,"text_bytes":"/=w=")"), false},
      {"a \\u of a byte below the digits", of(R"("read":1,"text":"\u00!0")"), false},
      {"a string cut short", std::string(R"({"read":1,"text":"abc)"), false},
      {"base64 with a byte past z", of(R"("read":1,"text_bytes":"~w==")"), false},
      {"base64 padded before its last group", of(R"("read":1,"text_bytes":"/w==AAAA")"), false},
      {"base64 with a digit after a pad", of(R"("read":1,"text_bytes":"/w=A")"), false},
      {"base64 of more than the text holds", of(("\"read\":1,\"text_bytes\":\"" + std::string(344, 'A') + "\"").c_str()),
       true, 1, -1, -1, "", std::string(256, '\0')},
      {"text_bytes that is no string", of(R"("read":1,"text_bytes":5)"), false},
      {"a key without its colon", of(R"("read"1)"), false},
      {"a read that is no number", of(R"("read":x)"), false},
      {"a null read", of(R"("read":null)"), false},
      {"a record cut after a key", std::string(R"({"page":)"), false},
      {"a read past 8", of(R"("read":9)"), false},
      {"a number of 19 digits", of(R"("read":1,"line":1234567890123456789)"), false},
      {"no number", of(R"("read":1,"line":x)"), false},
      {"no line feed", R"({"read":1})", false},
      {"no object", "read\n", false},
      {"a key that is no string", of(R"(read:1)"), false},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.what);
    const json::where_fields w = json::read_where(c.record);
    EXPECT_EQ(w.known, c.known);
    // Nothing is expected of the other fields after a refusal.
    if (!c.known) continue;
    EXPECT_EQ(w.read, c.read);
    EXPECT_EQ(w.line, c.line);
    EXPECT_EQ(w.column, c.column);
    EXPECT_EQ(std::string(w.check, w.check_length), c.check);
    // Built from pointer and length because the text may hold zero bytes, where a C string would
    // stop.
    EXPECT_EQ(std::string(w.text, w.text_length), c.text);
  }
}

}  // namespace
