// Passing over marks and blanks in blocks counts exactly as reading them one by one does.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "tests/support/bytes_and_records.h"
#include "text_io/mark_run.h"

namespace {

using text_io::run_counters;

// get's counting, byte by byte, as the model.
std::size_t model(const std::string& bytes, bool regular, run_counters& c) {
  std::size_t i = 0;
  for (; i < bytes.size(); ++i) {
    const char ch = bytes[i];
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
  return i;
}

std::size_t pass(const std::string& bytes, bool regular, run_counters& c) {
  return text_io::pass_over_marks(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), regular, c);
}

struct mark_case {
  std::string bytes;
  bool regular;
  std::size_t passed;
  run_counters after;  // from {1, 1, 1}
};

void expect_pass(const mark_case& c, run_counters& got) {
  EXPECT_EQ(pass(c.bytes, c.regular, got), c.passed);
  EXPECT_EQ(got.page, c.after.page);
  EXPECT_EQ(got.line, c.after.line);
  EXPECT_EQ(got.col, c.after.col);
}

TEST(pass_over_marks, counts_pages_lines_and_columns_as_get_does) {
  const std::string block_of_lines(64, '\n');
  const mark_case cases[] = {
      {"", true, 0, {1, 1, 1}},
      {"x", true, 0, {1, 1, 1}},
      {"  \t2", true, 3, {1, 1, 4}},
      {"\n\n  2", true, 4, {1, 3, 3}},
      {"\n\f\n\t2", true, 4, {2, 2, 2}},
      {"\n\f2", false, 1, {1, 2, 1}},  // a page mark of a pipe is a character
      {"\r\n", true, 0, {1, 1, 1}},    // so is a carriage return
      {std::string(64, ' '), true, 64, {1, 1, 65}},
      {block_of_lines + "x", true, 64, {1, 65, 1}},
      {std::string(63, '\n') + "\f" + "  x", true, 66, {2, 1, 3}},
      {std::string(64, '\f') + std::string(64, '\n') + "\t", true, 129, {65, 65, 2}},
      {std::string(127, ' ') + "x" + block_of_lines, true, 127, {1, 1, 128}},
      {std::string(128, '\n') + "\xff", true, 128, {1, 129, 1}},
      {std::string(64, '\n') + std::string(1, '\0'), true, 64, {1, 65, 1}},
      // Whole blocks of bare line marks, then a mixed run from where they stop.
      {std::string(192, '\n') + " \t\f\n x", true, 197, {2, 2, 2}},
      {std::string(128, '\n') + std::string(63, '\n') + "\f", false, 191, {1, 192, 1}},
      {std::string(64, '\n') + std::string(64, ' ') + "x", true, 128, {1, 65, 65}},
  };
  for (const mark_case& c : cases) {
    SCOPED_TRACE(test_support::printable(c.bytes.substr(0, 40)) + " (" + std::to_string(c.bytes.size()) + ")");
    run_counters got{1, 1, 1};
    expect_pass(c, got);
  }
}

// Counters just below a record's top go past it here, counted wide and never
// wrapped; the caller stores them back saturated.
TEST(pass_over_marks, counts_past_the_top_of_a_record_counter) {
  constexpr std::uint64_t top = 2147483647;
  const std::string lines(70, '\n');
  const mark_case cases[] = {
      {lines + "x", true, 70, {top - 1, top + 69, 1}},
      {std::string(66, ' ') + "x", true, 66, {top - 1, top - 1, top + 65}},
      {std::string(65, '\f') + "\n x", true, 67, {top + 64, 2, 2}},
      {std::string(3, '\f') + "x", true, 3, {top + 2, 1, top - 1}},
  };
  for (const mark_case& c : cases) {
    SCOPED_TRACE(test_support::printable(c.bytes.substr(0, 40)) + " (" + std::to_string(c.bytes.size()) + ")");
    run_counters got{top - 1, top - 1, top - 1};
    expect_pass(c, got);
  }
}

// Random runs of every length around the block size, and now and then of
// several thousand bytes (past the points where the lane counts are summed),
// each ended by a byte that is not a mark at a random place, and starting
// from any counters.
TEST(pass_over_marks, agrees_with_reading_byte_by_byte_on_random_runs) {
  std::mt19937 random(20261220);
  const char alphabet[] = {'\n', '\n', ' ', '\t', '\f', '\n', ' ', '\f'};
  const char stops[] = {'x', '2', '\r', '\v', '\0', '\xff', '\f'};
  for (int round = 0; round < 4000; ++round) {
    const std::size_t length = round % 16 == 0 ? random() % 20000 : random() % 300;
    std::string bytes;
    // Every third run starts with bare line marks, up to some blocks and a part.
    if (round % 3 == 0) bytes.assign(random() % 400, '\n');
    for (std::size_t i = 0; i < length; ++i) bytes += alphabet[random() % sizeof alphabet];
    if (random() % 4 != 0) bytes.insert(random() % (bytes.size() + 1), 1, stops[random() % sizeof stops]);
    const bool regular = random() % 3 != 0;
    const run_counters start{1 + random() % 5, 1 + random() % 5, 1 + random() % 5};
    run_counters expected = start;
    run_counters got = start;
    const std::size_t expected_passed = model(bytes, regular, expected);
    ASSERT_EQ(pass(bytes, regular, got), expected_passed) << test_support::printable(bytes);
    ASSERT_EQ(got.page, expected.page) << test_support::printable(bytes);
    ASSERT_EQ(got.line, expected.line) << test_support::printable(bytes);
    ASSERT_EQ(got.col, expected.col) << test_support::printable(bytes);
  }
}

}  // namespace
