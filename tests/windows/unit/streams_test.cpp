// What msvcrt's text-mode stream hands the text layer for the bytes of a file,
// and the regular-file test on the kinds of stream a run meets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/windows/unit/scratch_dir.h"

namespace {

using windows_test::scratch_dir;

// One file content and the values the reader must give for it. Two tests run over the same table,
// and `what` labels a failing case in the trace.
struct stream_case {
  const char* what;
  std::string bytes;
  std::vector<int> read;  // every value up to the first -1, which is not listed
};

// The counter is an int because an unsigned char would wrap from 0xff to 0 and the loop would not
// end. The result holds 128 bytes.
std::string high_bytes() {
  std::string bytes;
  for (int b = 0x80; b <= 0xff; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Without the cast, a signed char of 0xff would become -1, which the tests take as the end of the
// file, instead of 255.
std::vector<int> values_of(const std::string& bytes) {
  std::vector<int> values;
  for (const char c : bytes) values.push_back(static_cast<unsigned char>(c));
  return values;
}

std::vector<stream_case> stream_cases() {
  // 4095 letters and the CR fill the first 4096 bytes, so the LF is the first byte of the next
  // buffer. The file's 4098 bytes must be read as 4097 values.
  const std::string x4095(4095, 'x');
  std::vector<int> x4095_then_lf(4095, 'x');
  x4095_then_lf.push_back('\n');
  x4095_then_lf.push_back('B');
  // A hex escape takes in every hex digit after it, so the literals holding \x1a are split before
  // "A" or "B". The NUL case gives its length, 6, because a string built from the bare literal
  // would stop at the first NUL.
  return {
      {"CR LF is one LF", "A\r\nB", {'A', '\n', 'B'}},
      {"a lone CR stays", "A\rB", {'A', '\r', 'B'}},
      {"a CR at the end stays", "A\r", {'A', '\r'}},
      {"only the CR before LF goes", "A\r\r\nB", {'A', '\r', '\n', 'B'}},
      {"LF then CR", "\n\r", {'\n', '\r'}},
      {"a bare LF stays", "A\nB", {'A', '\n', 'B'}},
      {"CR LF across the 4096-byte buffer", x4095 + "\r\nB", x4095_then_lf},
      {"Ctrl-Z ends the file", "A\x1a" "B\n", {'A'}},
      {"Ctrl-Z first", "\x1a" "AB", {}},
      {"Ctrl-Z after a CR", "A\r\x1a" "B", {'A', '\r'}},
      {"NUL is a byte", std::string("A\0B\0\0C", 6), {'A', 0, 'B', 0, 0, 'C'}},
      {"FF is a byte", "A\fB", {'A', '\f', 'B'}},
      {"0x80 to 0xFF are bytes", high_bytes(), values_of(high_bytes())},
  };
}

// Rewrites the same file for each case, so the caller closes the stream before the next call. The
// bare name is found because `dir` has made its directory the current one.
platform::stream opened(const scratch_dir& dir, const std::string& bytes) {
  dir.write("text.txt", bytes);
  const std::string name = "text.txt";
  return platform::open_stream(name.c_str(), name.size());
}

TEST(text_mode_stream, reads_cr_lf_as_lf_and_ends_at_ctrl_z) {
  scratch_dir dir;
  for (const stream_case& c : stream_cases()) {
    SCOPED_TRACE(c.what);
    platform::stream s = opened(dir, c.bytes);
    ASSERT_NE(s, nullptr);
    std::vector<int> read;
    for (int ch = platform::get_char(s); ch != -1; ch = platform::get_char(s)) read.push_back(ch);
    EXPECT_EQ(read, c.read);
    // The end stays the end, and is no read error.
    EXPECT_EQ(platform::get_char(s), -1);
    EXPECT_FALSE(platform::has_error(s));
    EXPECT_EQ(platform::close_stream(s), 0);
  }
}

TEST(text_mode_stream, gives_back_each_value_pushed_back) {
  scratch_dir dir;
  for (const stream_case& c : stream_cases()) {
    SCOPED_TRACE(c.what);
    platform::stream s = opened(dir, c.bytes);
    ASSERT_NE(s, nullptr);
    std::vector<int> read;
    for (int ch = platform::get_char(s); ch != -1; ch = platform::get_char(s)) {
      // An LF that came from CR LF is two bytes in the file but goes back as one value. Comparing
      // the whole list afterwards shows that the push-back disturbed nothing that follows.
      ASSERT_EQ(platform::unget_char(ch, s), ch);
      ASSERT_EQ(platform::get_char(s), ch);
      read.push_back(ch);
    }
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(platform::close_stream(s), 0);
  }
}

TEST(open_stream, refuses_a_directory_and_a_name_with_a_nul) {
  scratch_dir dir;
  dir.make_directory("somedir");
  dir.write("f.txt", "x");
  EXPECT_EQ(platform::open_stream("somedir", 7), nullptr);
  // The length 6 takes in the NUL after the five characters of "f.txt". That file exists, so a
  // name cut at the NUL would open it and fail the test.
  EXPECT_EQ(platform::open_stream("f.txt\0", 6), nullptr);
  EXPECT_EQ(platform::open_stream("missing.txt", 11), nullptr);
}

// Each answer a known one: the status query succeeds on all three.
TEST(is_regular_file, holds_for_a_file_only) {
  scratch_dir dir;
  platform::stream file = opened(dir, "x");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(platform::is_regular_file(file), std::optional<bool>(true));
  EXPECT_EQ(platform::close_stream(file), 0);

  platform::stream device = std::fopen("NUL", "rt");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(platform::is_regular_file(device), std::optional<bool>(false));
  EXPECT_EQ(std::fclose(device), 0);

  int ends[2];
  // ends[0] is the reading end and passes to the stream, so fclose closes it; ends[1] stays a bare
  // descriptor and is closed on its own.
  ASSERT_EQ(_pipe(ends, 256, _O_TEXT), 0);
  platform::stream pipe = _fdopen(ends[0], "rt");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(platform::is_regular_file(pipe), std::optional<bool>(false));
  EXPECT_EQ(std::fclose(pipe), 0);
  EXPECT_EQ(_close(ends[1]), 0);
}

TEST(text_mode_stream, writes_each_lf_as_cr_lf_and_every_other_byte_as_it_is) {
  scratch_dir dir;
  platform::stream out = std::fopen("out.txt", "wt");
  ASSERT_NE(out, nullptr);
  platform::make_unbuffered(out);
  // Eight bytes, two of them LF; put_char adds a third LF. Six other bytes and three CR LF pairs
  // make the 12 bytes expected below.
  const std::string line = std::string("a\rb\0\x1a\xff\n", 7) + "\n";
  EXPECT_TRUE(platform::write_block(line.data(), line.size(), out));
  EXPECT_EQ(platform::put_char('\n', out), '\n');
  EXPECT_EQ(platform::close_stream(out), 0);
  // Binary mode shows the bytes as stored: text mode would turn CR LF back into LF and stop at the
  // 0x1a.
  std::FILE* in = std::fopen("out.txt", "rb");
  ASSERT_NE(in, nullptr);
  std::string written;
  for (int ch = std::fgetc(in); ch != EOF; ch = std::fgetc(in)) written += static_cast<char>(ch);
  EXPECT_EQ(std::fclose(in), 0);
  EXPECT_EQ(written, std::string("a\rb\0\x1a\xff\r\n\r\n\r\n", 12));
}

}  // namespace
