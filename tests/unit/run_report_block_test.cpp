// The report's block: text copied without its carriage returns, as far as
// the block has room, and never past it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "run/report.h"

namespace {

struct block_case {
  const char* label;
  std::size_t room;  // left in the block before the text
  std::string text;
  std::string kept;  // what the block's end holds after it
};

TEST(to_stderr, leaves_out_carriage_returns_and_stops_where_the_block_is_full) {
  const block_case cases[] = {
      {"room for all", 10, "ab\rcd", "abcd"},
      {"a return at the end", 10, "ab\r", "ab"},
      {"full before a return", 2, "ab\rcd", "ab"},
      {"full inside a piece", 1, "ab\rcd", "a"},
      {"full at once", 0, "\rab", ""},
  };
  for (const block_case& c : cases) {
    SCOPED_TRACE(c.label);
    run::report_block block{};
    block.length = block.bytes.size() - c.room;
    const std::size_t start = block.length;
    run::to_stderr(block, c.text);
    EXPECT_EQ(std::string(block.bytes.data() + start, block.length - start), c.kept);
    EXPECT_LE(block.length, block.bytes.size());
  }
}

}  // namespace
