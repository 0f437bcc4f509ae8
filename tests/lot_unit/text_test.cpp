// The fixed-buffer text and the record written into it when the buffer is
// too small: what fits is kept, the rest dropped and the text marked cut.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "lot/record.h"
#include "lot/text.h"

namespace {

TEST(LotText, WhatDoesNotFitIsDroppedAndNoted) {
  char bytes[5];
  lot::text_buffer t = lot::buffer_over(bytes);
  t.add("abc");
  EXPECT_FALSE(t.overflowed);
  t.add("defg");
  EXPECT_EQ(t.view(), "abcde");
  EXPECT_TRUE(t.overflowed);
  t.add("");
  t.add("h");
  EXPECT_EQ(t.view(), "abcde");
  EXPECT_TRUE(t.overflowed) << "a cut text stays cut";
}

TEST(LotText, PiecesPastTheEnd) {
  // Held in strings, so that each call runs rather than folds at compile time.
  const std::string abc = "abc";
  const std::string bc = "bc";
  const std::string c = "c";
  EXPECT_EQ(lot::after_bytes(abc, 1), bc);
  EXPECT_EQ(lot::after_bytes(abc, abc.size()), "");
  EXPECT_EQ(lot::after_bytes(abc, abc.size() + 4), "");
  EXPECT_EQ(lot::first_bytes(abc, abc.size() + 4), abc);
  EXPECT_TRUE(lot::ends_in(abc, bc));
  EXPECT_FALSE(lot::ends_in(abc, "x" + c));
  EXPECT_FALSE(lot::ends_in(c, abc));
  EXPECT_FALSE(lot::begins_with(c, abc));
}

// A JSON record in a buffer too small for a value: its string, or the
// bytes of a value that is no UTF-8, left out, and the record marked cut.
TEST(LotText, ARecordPastItsBuffer) {
  const std::string long_value(64, 'v');
  const lot::record_field fields[] = {{"dir", long_value}};
  char bytes[32];
  lot::text_buffer t = lot::buffer_over(bytes);
  lot::write_record(t, lot::record_format::json, fields);
  EXPECT_TRUE(t.overflowed);
  EXPECT_EQ(std::string(t.view()), "{\"dir\":}\n") << "the string left out whole, not cut inside";

  // Room for the string (escapes at their longest), none left for its bytes.
  const std::string not_utf8 = "\xE9" + std::string(19, '\x01');
  const lot::record_field raw[] = {{"dir", not_utf8}};
  char more[200];
  lot::text_buffer u{more, 7 + 6 * not_utf8.size() + 2};
  lot::write_record(u, lot::record_format::json, raw);
  EXPECT_TRUE(u.overflowed);
  const std::string shown(u.view());
  EXPECT_TRUE(shown.starts_with("{\"dir\":\"")) << shown;
  EXPECT_EQ(shown.find("6QEB"), std::string::npos) << "no bytes without their room: " << shown;
}

}  // namespace
