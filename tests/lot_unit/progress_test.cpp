// The progress line as the clock stands: its rate only once some time has
// passed, and no redraw before the interval; each case set at a known time,
// so that no run depends on how fast the batch went.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "lot/progress.h"
#include "platform/spawn.h"

namespace {

// What show_progress wrote on standard error.
std::string shown_by(lot::progress& p, std::size_t total) {
  std::FILE* stream = std::tmpfile();
  EXPECT_NE(stream, nullptr);
  if (stream == nullptr) return "(no temporary file)";
  const int file = fileno(stream);
  const int saved = dup(2);
  EXPECT_GE(saved, 0);
  EXPECT_EQ(dup2(file, 2), 2);
  lot::show_progress(p, total);
  EXPECT_EQ(dup2(saved, 2), 2);
  EXPECT_EQ(close(saved), 0);
  std::string bytes(4096, '\0');
  const ssize_t got = pread(file, bytes.data(), bytes.size(), 0);
  EXPECT_GE(got, 0);
  EXPECT_EQ(std::fclose(stream), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

lot::progress watched_since(std::uint64_t started_at, std::size_t done) {
  lot::progress p{true, false, started_at};
  p.done = done;
  return p;
}

TEST(LotProgress, TheRateOnceTimeHasPassed) {
  const std::uint64_t now = platform::monotonic_milliseconds();
  ASSERT_GT(now, 10000U);
  lot::progress p = watched_since(now - 10000, 50);
  const std::string line = shown_by(p, 80);
  // 50 in 10 s, whichever millisecond the clock stood at: 4 or 5 a second.
  EXPECT_TRUE(line == "\r\r50 / 80 repertoires, 4 par seconde" || line == "\r\r50 / 80 repertoires, 5 par seconde")
      << line;
  EXPECT_EQ(p.drawn_length, line.size() - 2);
}

// Within the millisecond of the start there is no rate to give. A case
// where the clock moved on between the start and the line is tried again.
TEST(LotProgress, NoRateWithinTheFirstMillisecond) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::uint64_t before = platform::monotonic_milliseconds();
    lot::progress p = watched_since(before, 3);
    const std::string line = shown_by(p, 0);
    if (platform::monotonic_milliseconds() != before) continue;
    EXPECT_EQ(line, "\r\r3 repertoires");
    return;
  }
  FAIL() << "the clock moved on in each of 1000 tries";
}

TEST(LotProgress, ARedrawWaitsForItsIntervalThenBlanksTheLastLine) {
  const std::uint64_t now = platform::monotonic_milliseconds();
  ASSERT_GT(now, 10000U);
  lot::progress p = watched_since(now - 10000, 7);
  p.drawn_length = 4;
  p.drawn_at = 9950;  // 50 ms ago, within the interval
  EXPECT_EQ(shown_by(p, 9), "");
  EXPECT_EQ(p.drawn_at, 9950U);
  p.drawn_at = 9700;  // 300 ms ago, past it
  const std::string line = shown_by(p, 9);
  EXPECT_EQ(line.substr(0, 6), "\r    \r") << line;
  EXPECT_EQ(line.substr(6), "7 / 9 repertoires, 0 par seconde");
  EXPECT_GE(p.drawn_at, 10000U);
}

TEST(LotProgress, NoLineWhenStandardErrorIsNoTerminal) {
  lot::progress p{false, false, platform::monotonic_milliseconds()};
  EXPECT_EQ(shown_by(p, 3), "");
  EXPECT_EQ(p.drawn_length, 0U);
}

}  // namespace
