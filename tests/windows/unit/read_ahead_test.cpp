// The read-ahead seam's contract on msvcrt's text-mode streams: what is read
// through it is what get_char and get read alone, the text mode's work done.
// The contract of every C library (tests/contracts/read_ahead_contract.h)
// runs on the kinds of stream made here, then the text mode's own cases.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/contracts/read_ahead_contract.h"
#include "tests/support/bytes_and_records.h"
#include "tests/support/read_ahead_reading.h"
#include "tests/windows/unit/scratch_dir.h"
#include "text_io/text_io_impl.h"

namespace {

using read_ahead_test::at_terminator;
using read_ahead_test::counters;
using read_ahead_test::first_non_blank;
using read_ahead_test::outcome;
using read_ahead_test::read_all;
using text_io::count_last;
using windows_test::scratch_dir;

constexpr std::size_t buffer = 32 * 1024;  // the read-ahead a descriptor's stream gets

enum class stream_kind {
  file,         // a text-mode file as the platform opens it
  unbuffered,   // the same, read without a buffer
  pipe,         // a text-mode pipe holding every byte, its writer gone
  pushed_back,  // a file whose first byte was read, then another pushed back
};

platform::stream opened(const scratch_dir& dir, stream_kind kind, const std::string& bytes) {
  if (kind == stream_kind::pipe) {
    int fds[2];
    EXPECT_EQ(_pipe(fds, 1 << 20, _O_TEXT), 0);
    EXPECT_EQ(_write(fds[1], bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    EXPECT_EQ(_close(fds[1]), 0);
    return _fdopen(fds[0], "rt");
  }
  const bool pushed_back = kind == stream_kind::pushed_back;
  dir.write("text.txt", pushed_back ? "x" + bytes.substr(1) : bytes);
  const std::string name = "text.txt";
  platform::stream s = platform::open_stream(name.c_str(), name.size());
  EXPECT_NE(s, nullptr);
  if (kind == stream_kind::unbuffered) {
    EXPECT_EQ(std::setvbuf(s, nullptr, _IONBF, 0), 0);
  }
  if (pushed_back) {
    EXPECT_EQ(std::fgetc(s), 'x');
    EXPECT_EQ(std::ungetc(static_cast<unsigned char>(bytes.at(0)), s), static_cast<unsigned char>(bytes.at(0)));
  }
  return s;
}

// The contract's kinds, in the stream_kind order, over its bytes.
const char* const kind_names[] = {"text-mode file opened by the platform", "unbuffered text-mode file",
                                  "text-mode pipe", "text-mode file with a byte pushed back"};
const scratch_dir* contract_dir = nullptr;  // the directory of the contract's files while it runs

platform::stream contract_stream(std::size_t kind, std::size_t n) {
  const auto* bytes = reinterpret_cast<const char*>(read_ahead_contract::content);
  // No byte to push back in an empty stream: a file as it is.
  const bool nothing_to_push = n == 0 && static_cast<stream_kind>(kind) == stream_kind::pushed_back;
  const stream_kind made = nothing_to_push ? stream_kind::file : static_cast<stream_kind>(kind);
  return opened(*contract_dir, made, std::string(bytes, n));
}

// A pipe takes what one write gives it before a reader comes.
std::size_t contract_longest(std::size_t kind) {
  return static_cast<stream_kind>(kind) == stream_kind::pipe ? 65536 : read_ahead_contract::most;
}

// What a text-mode reader gets: nothing from a Ctrl-Z on, and a file's CR LF
// as LF (a pipe's stays as it is, its text mode being Wine's).
std::size_t contract_as_read(std::size_t kind, std::size_t n, unsigned char* to) {
  const unsigned char* from = read_ahead_contract::content;
  const bool file = static_cast<stream_kind>(kind) != stream_kind::pipe;
  std::size_t length = 0;
  for (std::size_t i = 0; i < n && from[i] != 0x1a; ++i) {
    if (file && from[i] == '\r' && i + 1 < n && from[i + 1] == '\n') continue;
    to[length++] = from[i];
  }
  return length;
}

std::size_t contract_no_failure(std::size_t, std::size_t) { return read_ahead_contract::never; }

bool contract_shows_buffer(std::size_t kind) { return static_cast<stream_kind>(kind) != stream_kind::unbuffered; }

TEST(read_ahead_contract, the_contract_of_every_c_library) {
  scratch_dir dir;
  contract_dir = &dir;
  const read_ahead_contract::platform_streams streams{std::size(kind_names), kind_names, contract_stream,
                                                      contract_longest,      contract_as_read, contract_no_failure,
                                                      contract_shows_buffer};
  const int cases = read_ahead_contract::run(streams, [](const char* kind, std::size_t n, const char* fault) {
    ADD_FAILURE() << kind << ", " << n << " bytes: " << fault;
  });
  contract_dir = nullptr;
  EXPECT_GT(cases, 0);
}

std::vector<int> values_of(const std::string& bytes) {
  std::vector<int> values(bytes.begin(), bytes.end());
  for (int& v : values) v = static_cast<unsigned char>(v);
  values.push_back(at_terminator);
  return values;
}

TEST(read_ahead_contract, peeking_and_consuming_give_every_byte_as_get_char_does) {
  // The CR of a CR LF falls on the last byte of the first buffer.
  const std::string head(buffer - 1, ' ');
  const struct {
    const char* what;
    stream_kind kind;
    std::string bytes;
    std::string read;  // as the text mode gives them
  } cases[] = {
      {"CR LF across a buffer's end", stream_kind::file, head + "\r\nab\r\n", head + "\nab\n"},
      {"many buffers of CR before an LF", stream_kind::file, std::string(3 * buffer, '\r') + "\n",
       std::string(3 * buffer - 1, '\r') + "\n"},
      {"Ctrl-Z ends the file", stream_kind::file, "a\r\n\x1a" "b", "a\n"},
      {"NUL, form feed and high bytes", stream_kind::file, std::string("\0\f\xff\x80", 4),
       std::string("\0\f\xff\x80", 4)},
      {"an unbuffered stream", stream_kind::unbuffered, "ab\r\ncd", "ab\ncd"},
      // A pipe's text mode is the system's: under Wine its CR LF stays as it is.
      {"a pipe", stream_kind::pipe, "a\n\n b\f", "a\n\n b\f"},
      {"a byte pushed back", stream_kind::pushed_back, "yz\r\n", "yz\n"},
      {"an empty file", stream_kind::file, "", ""},
  };
  scratch_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::stream by_get_char = opened(dir, c.kind, c.bytes);
    EXPECT_EQ(read_all(by_get_char, false), values_of(c.read));
    EXPECT_EQ(platform::close_stream(by_get_char), 0);
    platform::stream through_ahead = opened(dir, c.kind, c.bytes);
    EXPECT_EQ(read_all(through_ahead, true), values_of(c.read));
    EXPECT_EQ(platform::close_stream(through_ahead), 0);
  }
}

// The buffer of a descriptor's stream is shown: a long run of marks is
// passed over in place, not one locked fgetc at a time.
TEST(read_ahead_contract, a_descriptor_stream_shows_its_buffer) {
  scratch_dir dir;
  platform::stream s = opened(dir, stream_kind::file, std::string(buffer + 10, '\n'));
  const platform::read_ahead first = platform::peek_ahead(s);
  ASSERT_EQ(first.count, buffer);
  platform::consume_ahead(s, buffer);
  EXPECT_EQ(platform::peek_ahead(s).count, 10U);
  EXPECT_EQ(platform::close_stream(s), 0);
}

TEST(read_ahead_contract, passing_over_it_reads_what_get_reads_alone) {
  const std::string crlf_lines = [] {
    std::string s;
    for (std::size_t i = 0; i < buffer; ++i) s += "\r\n";
    return s;
  }();
  const text_io::count n = static_cast<text_io::count>(buffer);
  const struct {
    const char* what;
    stream_kind kind;
    std::string bytes;
    counters start;
    outcome expected;
  } cases[] = {
      {"CR LF marks and blanks", stream_kind::file, "\r\n \t\r\n\f x", {1, 1, 1}, {'x', {2, 1, 3}, at_terminator}},
      {"a buffer's worth of CR LF marks", stream_kind::file, crlf_lines + " 2\r\n", {1, 1, 1},
       {'2', {1, n + 1, 3}, '\n'}},
      {"a CR that is no mark", stream_kind::file, "\n\r\n\r2", {1, 1, 1}, {'\r', {1, 3, 2}, '2'}},
      {"the end at a Ctrl-Z after marks", stream_kind::file, "\r\n \x1a" "2", {1, 1, 1},
       {at_terminator, {1, 2, 2}, at_terminator}},
      {"an unbuffered stream", stream_kind::unbuffered, "\n\n  x", {1, 1, 1}, {'x', {1, 3, 4}, at_terminator}},
      {"a pipe: a page mark is a character", stream_kind::pipe, "\n \fx", {1, 1, 1}, {'\f', {1, 2, 3}, 'x'}},
      {"a byte pushed back", stream_kind::pushed_back, "\n\n y", {1, 1, 1}, {'y', {1, 3, 3}, at_terminator}},
      {"the line counter stops at its top", stream_kind::file, std::string(100, '\n') + "x", {1, count_last - 50, 1},
       {'x', {1, count_last, 2}, at_terminator}},
      {"the page counter stops at its top", stream_kind::file, std::string(100, '\f') + "x", {count_last - 50, 5, 1},
       {'x', {count_last, 1, 2}, at_terminator}},
  };
  scratch_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + test_support::printable(c.bytes.substr(0, 24)));
    for (const bool ahead : {true, false}) {
      text_io::text_afcb record{};
      platform::stream s = opened(dir, c.kind, c.bytes);
      test_support::fill_record(record, s, text_io::file_mode::in_file, c.kind != stream_kind::pipe);
      EXPECT_EQ(first_non_blank(&record, c.start, ahead), c.expected) << (ahead ? "through the read-ahead" : "by get");
      EXPECT_EQ(platform::close_stream(s), 0);
    }
  }
}

}  // namespace
