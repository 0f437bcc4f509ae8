// The side channel's record as the companion reads it: every field of a
// well-formed record, and a record refused whole at any fault of its form.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/where_record.h"
#include "lot/record.h"

namespace {

std::string text_of(const json::where_fields& w) { return std::string(w.text, w.text_length); }
std::string check_of(const json::where_fields& w) { return std::string(w.check, w.check_length); }

TEST(LotWhereReader, EveryFieldOfAWholeRecord) {
  const json::where_fields w = json::read_where(
      "{\"page\":1,\"read\":2,\"line\":12,\"column\":3,\"check\":\"identificateur\",\"outcome\":\"reject\","
      "\"kind\":null,\"text\":\"a\\\"b\\\\c\\/d\\n\\r\\t\\b\\f\\u0001\\u007F\"}\n");
  ASSERT_TRUE(w.known);
  EXPECT_EQ(w.read, 2);
  EXPECT_EQ(w.line, 12);
  EXPECT_EQ(w.column, 3);
  EXPECT_EQ(check_of(w), "identificateur");
  EXPECT_EQ(text_of(w), "a\"b\\c/d\n\r\t\b\f\x01\x7F");
}

TEST(LotWhereReader, TextBytesGiveTheExactBytes) {
  struct row {
    const char* base64;
    std::string bytes;
  };
  const std::vector<row> rows = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"/+9/", "\xFF\xEF\x7F"},
      {"AAAA", std::string(3, '\0')},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.base64);
    const json::where_fields w =
        json::read_where(std::string("{\"read\":1,\"text\":\"x\",\"text_bytes\":\"") + r.base64 + "\"}\n");
    ASSERT_TRUE(w.known);
    EXPECT_EQ(text_of(w), r.bytes);
  }
}

// The escapes and bytes the checker's writer uses: C0 and C1 controls as \u in
// either case, text_bytes in place of a text that could not carry its bytes,
// and a failure's members, which a check record has not, passed over.
TEST(LotWhereReader, EscapesBytesAndAFailuresMembers) {
  struct row {
    const char* what;
    std::string record;
    std::int32_t read;
    std::string text;
  };
  const std::vector<row> rows = {
      {"\\u in either case, C1 as UTF-8", R"({"read":2,"text":"\u001f\u001F\u008a\u0041"})" "\n", 2,
       "\x1f\x1f\xC2\x8a" "A"},
      {"text_bytes over a replaced text", "{\"read\":7,\"text\":\"\xEF\xBF\xBD\",\"text_bytes\":\"/w==\"}\n", 7, "\xff"},
      {"text_bytes of two bytes", R"({"read":7,"text":"x","text_bytes":"/2E="})" "\n", 7, "\xff" "a"},
      {"base64's last digits", R"({"read":1,"text_bytes":"+/9z"})" "\n", 1, "\xfb\xff\x73"},
      {"base64 of more than the text holds", "{\"read\":1,\"text_bytes\":\"" + std::string(344, 'A') + "\"}\n", 1,
       std::string(256, '\0')},
      {"a failure's members", R"({"read":5,"kind":"PROGRAM_ERROR","message":"m","page":12})" "\n", 5, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const json::where_fields w = json::read_where(r.record);
    ASSERT_TRUE(w.known);
    EXPECT_EQ(w.read, r.read);
    EXPECT_EQ(text_of(w), r.text);
    EXPECT_EQ(w.line, -1);
  }
}

TEST(LotWhereReader, NullsAndLongValues) {
  const json::where_fields none = json::read_where("{\"read\":0,\"line\":null,\"column\":null}\n");
  ASSERT_TRUE(none.known);
  EXPECT_EQ(none.line, -1);
  EXPECT_EQ(none.column, -1);
  // A text longer than the field keeps its first 256 bytes; a check word its first 24.
  const json::where_fields longer =
      json::read_where("{\"check\":\"" + std::string(30, 'c') + "\",\"text\":\"" + std::string(300, 't') + "\"}\n");
  ASSERT_TRUE(longer.known);
  EXPECT_EQ(check_of(longer), std::string(24, 'c'));
  EXPECT_EQ(text_of(longer), std::string(256, 't'));
  // 258 bytes of base64 text: the first 256 kept.
  std::string b64;
  for (int i = 0; i < 86; ++i) b64 += "eHh4";
  const json::where_fields decoded = json::read_where("{\"text_bytes\":\"" + b64 + "\"}\n");
  ASSERT_TRUE(decoded.known);
  EXPECT_EQ(text_of(decoded), std::string(256, 'x'));
  // An unknown key of any length, with a string or a number, is passed over.
  const json::where_fields skipped =
      json::read_where("{\"" + std::string(40, 'k') + "\":\"v\",\"other\":17,\"read\":3}\n");
  ASSERT_TRUE(skipped.known);
  EXPECT_EQ(skipped.read, 3);
}

// Each record is refused whole: nothing of it is told.
TEST(LotWhereReader, CorruptRecordsAreRefusedWhole) {
  const std::vector<std::string> rows = {
      "",
      "\n",
      "[]\n",
      "{}\n",
      "{\"read\":1}",                  // no line feed after it
      "{\"read\":1,}\n",
      "{\"read\":1 }\n",
      "{read:1}\n",
      "{\"read\"1}\n",
      "{\"read\":9}\n",                // past the last read
      "{\"read\":null}\n",
      "{\"read\":-1}\n",
      "{\"read\":\"1\"}\n",
      "{\"line\":1234567890123456789}\n",  // past 18 digits
      "{\"line\":x}\n",
      "{\"other\":}\n",
      "{\"other\":",                  // the record ends where a skipped value goes
      "{\"read\":1",                   // and inside a number
      // bad escapes
      "{\"text\":\"\\x\"}\n",
      "{\"text\":\"\\",                 // the record ends in an escape
      "{\"text\":\"\\u00G1\"}\n",      // bad hex
      "{\"text\":\"\\u00g1\"}\n",      // a letter past f
      "{\"text\":\"\\u00e9\"}\n",      // past 0x7F: the record escapes no such byte
      "{\"text\":\"\\u00a0\"}\n",      // past the C1 controls
      "{\"text\":\"\\u00!0\"}\n",      // a byte below the digits
      "{\"text\":\"\\u00\"}\n",        // the hex cut short by the quote
      "{\"text\":\"\\u0",              // and by the record's end
      "{\"text\":\"abc}\n",            // an unterminated string
      "{\"check\":7}\n",
      "{\"other\":\"\\q\"}\n",         // a bad escape in a skipped value
      // bad base64
      "{\"text_bytes\":\"QQ=\"}\n",    // not a multiple of four
      "{\"text_bytes\":\"Q!==\"}\n",   // a byte of no base64 digit
      "{\"text_bytes\":\"Q~==\"}\n",   // and one past z
      "{\"text_bytes\":\"Q===\"}\n",   // a pad in the second place
      "{\"text_bytes\":\"QQ=Q\"}\n",   // a digit after a pad
      "{\"text_bytes\":\"/=w=\"}\n",   // a pad between digits
      "{\"text_bytes\":\"QQ==QUJD\"}\n",  // a pad before the last group
      "{\"text_bytes\":7}\n",
      // Past the bytes the text keeps, a digit of no base64 is a fault all the same.
      "{\"text_bytes\":\"" + std::string(400, '/') + "=Q\"}\n",
  };
  for (const std::string& record : rows) {
    SCOPED_TRACE(record);
    const json::where_fields w = json::read_where(record);
    EXPECT_FALSE(w.known);
    EXPECT_EQ(w.read, 0);
    EXPECT_EQ(w.line, -1);
    EXPECT_EQ(w.text_length, 0U);
    EXPECT_EQ(w.check_length, 0U);
  }
}

TEST(LotWhereReader, DecimalOrEmpty) {
  char buffer[24];
  EXPECT_EQ(lot::decimal_or_empty(-1, buffer), "");
  EXPECT_EQ(lot::decimal_or_empty(0, buffer), "0");
  EXPECT_EQ(lot::decimal_or_empty(907, buffer), "907");
  EXPECT_EQ(lot::decimal_or_empty(999999999999999999, buffer), "999999999999999999");
}

}  // namespace
