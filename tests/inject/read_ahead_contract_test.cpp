// The read-ahead seam's contract, run against whichever implementation this
// test program links: what is read through it, and where a read fails, is
// exactly what get_char and get read alone, on every kind of stream. The
// seam's own contract is the one every C library runs
// (tests/contracts/read_ahead_contract.h); here too the readers above it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "tests/contracts/posix_streams.h"
#include "tests/contracts/read_ahead_contract.h"
#include "tests/support/bytes_and_records.h"
#include "tests/support/read_ahead_reading.h"
#include "tests/support/temp_dir.h"
#include "text_io/text_io_impl.h"

namespace {

using text_io::count_last;

using read_ahead_test::at_terminator;
using read_ahead_test::counters;
using read_ahead_test::first_non_blank;
using read_ahead_test::outcome;
using read_ahead_test::read_error;
constexpr std::size_t no_error = read_ahead_contract::never;
// The size of a descriptor's read-ahead, where the platform sets one.
constexpr std::size_t buffer = 32 * 1024;

enum class stream_kind {
  file,            // a regular file as the platform opens it
  unbuffered,      // a regular file read without a buffer
  short_reads,     // a custom stream whose reads give at most 5 bytes
  pipe,            // a pipe holding every byte, its writer gone
  pushed_back,     // a file whose first byte was read, then another pushed back outside the buffer
};

// One stream of the given kind holding `bytes`, with a record around it.
class contract_stream {
 public:
  contract_stream(stream_kind kind, const std::string& bytes, std::size_t fail_at)
      : bytes_(bytes),
        source_{reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size(),
                kind == stream_kind::short_reads ? 5 : buffer, fail_at, 0, false} {
    stream_ = make(kind, bytes, fail_at);
    test_support::fill_record(record_, stream_, text_io::file_mode::in_file, kind != stream_kind::pipe);
  }
  ~contract_stream() {
    if (stream_ != nullptr) {
      EXPECT_EQ(std::fclose(stream_), 0);
    }
  }
  contract_stream(const contract_stream&) = delete;
  contract_stream& operator=(const contract_stream&) = delete;

  text_io::file_type file() { return &record_; }
  text_io::text_afcb& record() { return record_; }
  std::FILE* stream() { return stream_; }

 private:
  std::FILE* make(stream_kind kind, const std::string& bytes, std::size_t fail_at) {
    // A read error comes only from the custom stream; a row with one reads it
    // in chunks of the buffer's size unless it asks for short reads.
    if (fail_at != no_error || kind == stream_kind::short_reads) {
      std::FILE* s = posix_streams::custom_stream(source_);
      EXPECT_NE(s, nullptr);
      return s;
    }
    if (kind == stream_kind::pipe) return piped(bytes);
    // Pushed back: the file holds x in place of the first byte, which is
    // read and then pushed back; unlike the x, it is not in the buffer.
    const bool pushed_back = kind == stream_kind::pushed_back;
    std::FILE* s = std::fopen(dir_.write("f.txt", pushed_back ? "x" + bytes.substr(1) : bytes).c_str(), "r");
    EXPECT_NE(s, nullptr);
    if (kind == stream_kind::unbuffered) {
      EXPECT_EQ(std::setvbuf(s, nullptr, _IONBF, 0), 0);
    } else {
      platform::size_read_ahead(s);
    }
    if (pushed_back) {
      const int first = static_cast<unsigned char>(bytes.at(0));
      EXPECT_EQ(std::fgetc(s), 'x');
      EXPECT_EQ(std::ungetc(first, s), first);
    }
    return s;
  }
  std::FILE* piped(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(::close(fds[1]), 0);
    return fdopen(fds[0], "r");
  }

  test_support::temp_dir dir_;
  std::string bytes_;
  posix_streams::custom_source source_;
  std::FILE* stream_ = nullptr;
  text_io::text_afcb record_{};
};

struct contract_case {
  const char* what;
  stream_kind kind;
  std::string bytes;
  std::size_t fail_at;  // the byte whose read fails once, or no_error
  counters start;
  outcome expected;
};

std::vector<contract_case> contract_cases() {
  using enum stream_kind;
  const std::string lines(buffer, '\n');
  const text_io::count n = static_cast<text_io::count>(buffer);
  return {
      {"marks and blanks before a letter", file, "  \t\n\n x", no_error, {1, 1, 1}, {'x', {1, 3, 3}, at_terminator}},
      {"page marks of a regular file", file, "\n\f\n\t2\n", no_error, {1, 1, 1}, {'2', {2, 2, 3}, '\n'}},
      {"one mark less than the buffer", file, lines.substr(1) + "2", no_error, {1, 1, 1},
       {'2', {1, n, 2}, at_terminator}},
      {"a buffer of marks", file, lines + "2", no_error, {1, 1, 1}, {'2', {1, n + 1, 2}, at_terminator}},
      {"one mark more than the buffer", file, lines + "\n2", no_error, {1, 1, 1},
       {'2', {1, n + 2, 2}, at_terminator}},
      {"two buffers of marks and blanks", file, lines + std::string(buffer, ' ') + "2", no_error, {1, 1, 1},
       {'2', {1, n + 1, n + 2}, at_terminator}},
      {"an unbuffered stream", unbuffered, "\n\n  x\n", no_error, {1, 1, 1}, {'x', {1, 3, 4}, '\n'}},
      {"short reads", short_reads, std::string(100, '\n') + " \f \t7", no_error, {1, 1, 1},
       {'7', {2, 1, 5}, at_terminator}},
      {"a pipe: a page mark is a character", pipe, "\n \n\fx", no_error, {1, 1, 1}, {'\f', {1, 3, 2}, 'x'}},
      {"a pipe of many marks", pipe, std::string(50000, '\n') + "2", no_error, {1, 1, 1},
       {'2', {1, 50001, 2}, at_terminator}},
      {"a byte pushed back outside the buffer", pushed_back, "\n\n\n y", no_error, {1, 1, 1},
       {'y', {1, 4, 3}, at_terminator}},
      {"the end after marks", file, "\n\n \t", no_error, {1, 1, 1}, {at_terminator, {1, 3, 3}, at_terminator}},
      {"an empty file", file, "", no_error, {1, 1, 1}, {at_terminator, {1, 1, 1}, at_terminator}},
      {"a read error at once, then good data", file, "\n2", 0, {1, 1, 1}, {read_error, {1, 1, 1}, '\n'}},
      {"a read error after marks, then good data", file, "\n\n\n2", 2, {1, 1, 1}, {read_error, {1, 3, 1}, '\n'}},
      {"a read error at a buffer's end, then good data", file, lines + "2", buffer, {1, 1, 1},
       {read_error, {1, n + 1, 1}, '2'}},
      {"a read error between short reads, then good data", short_reads, std::string(4096, '\n') + "2", 4096,
       {1, 1, 1}, {read_error, {1, 4097, 1}, '2'}},
      {"the line counter stops at its top", file, std::string(100, '\n') + "x", no_error, {1, count_last - 50, 1},
       {'x', {1, count_last, 2}, at_terminator}},
      {"the column counter stops at its top", file, std::string(100, ' ') + "x", no_error,
       {1, 1, count_last - 50}, {'x', {1, 1, count_last}, at_terminator}},
      {"the page counter stops at its top", file, std::string(100, '\f') + "x", no_error,
       {count_last - 50, 5, 1}, {'x', {count_last, 1, 2}, at_terminator}},
      {"counters one below their top", file, "\f\n x", no_error, {count_last - 1, count_last - 1, count_last - 1},
       {'x', {count_last, 2, 3}, at_terminator}},
  };
}

TEST(read_ahead_contract, passing_over_it_reads_what_get_reads_alone) {
  for (const contract_case& c : contract_cases()) {
    SCOPED_TRACE(std::string(c.what) + ": " + test_support::printable(c.bytes.substr(0, 24)) + " (" +
                 std::to_string(c.bytes.size()) + " bytes)");
    contract_stream through_ahead(c.kind, c.bytes, c.fail_at);
    contract_stream by_get(c.kind, c.bytes, c.fail_at);
    EXPECT_EQ(first_non_blank(through_ahead.file(), c.start, true), c.expected);
    EXPECT_EQ(first_non_blank(by_get.file(), c.start, false), c.expected);
  }
}

// A line mark that a look-ahead took is get's to count before the run after
// it, which is passed over from the counters it leaves: through the
// read-ahead first, the run would be counted before the taken mark.
TEST(read_ahead_contract, a_taken_line_mark_is_counted_before_the_run_after_it) {
  const struct {
    const char* what;
    bool page_taken;
    outcome expected;
  } cases[] = {
      {"a taken line mark", false, {'4', {2, 6, 4}, at_terminator}},
      {"a taken line mark and page mark", true, {'4', {3, 3, 4}, at_terminator}},
  };
  for (const auto& c : cases) {
    for (const bool ahead : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (ahead ? ", through the read-ahead" : ", by get"));
      contract_stream s(stream_kind::file, "\n\n  4", no_error);
      s.record().before_lm = true;
      s.record().before_lm_pm = c.page_taken;
      EXPECT_EQ(first_non_blank(s.file(), {2, 3, 7}, ahead), c.expected);
      EXPECT_FALSE(s.record().before_lm);
      EXPECT_FALSE(s.record().before_lm_pm);
    }
  }
}

// The contract of every C library, on the read-ahead this program links.
TEST(read_ahead_contract, peeking_and_consuming_give_every_byte_as_get_char_does) {
  ASSERT_TRUE(posix_streams::begin());
  const int cases = read_ahead_contract::run(posix_streams::streams(VX_READ_AHEAD_SHOWN != 0),
                                             [](const char* kind, std::size_t n, const char* fault) {
                                               ADD_FAILURE() << kind << ", " << n << " bytes: " << fault;
                                             });
  posix_streams::end();
  EXPECT_GT(cases, 0);
}

// What get_line gives, line after line, up to the end of the file: each
// line's bytes with the page, line and column after it, "<error>" for a
// read error (cleared, and the reading goes on), "<end>" at the end.
std::vector<std::string> read_lines(text_io::file_type file, std::size_t item_size) {
  std::vector<std::string> got;
  std::string item(item_size, '?');
  while (got.size() < 20) {
    int last = 0;
    if (failures::completes([&] { last = text_io::get_line(file, std::span<char>(item)); })) {
      got.push_back(item.substr(0, static_cast<std::size_t>(last)) + "@" + std::to_string(file->page) + "," +
                    std::to_string(file->line) + "," + std::to_string(file->col));
      continue;
    }
    const failures::exception_occurrence& x = failures::current_occurrence();
    const std::string message(x.msg.data(), x.msg_length);
    if (x.id == &failures::END_ERROR && message == "a-textio:617") {
      got.emplace_back("<end>");
      return got;
    }
    if (x.id != &failures::DEVICE_ERROR || message != "a-textio:712") {
      ADD_FAILURE() << "raised " << x.id->full_name << " : " << message;
      return got;
    }
    got.emplace_back("<error>");
    std::clearerr(file->stream);
  }
  ADD_FAILURE() << "no end after 20 reads";
  return got;
}

TEST(read_ahead_contract, get_line_reads_the_lines_that_get_char_gives) {
  using enum stream_kind;
  const std::string a(buffer, 'a');
  const std::string odd("a\0b\xff\n\fc\n", 8);
  const std::string odd_line("a\0b\xff", 4);
  const struct {
    const char* what;
    stream_kind kind;
    std::string bytes;
    std::size_t fail_at;
    std::size_t item_size;
    std::vector<std::string> expected;
  } cases[] = {
      {"a line across a buffer's end", file, a.substr(2) + "bcd\nxy", no_error, buffer + 8,
       {a.substr(2) + "bcd@1,2,1", "xy@1,3,1", "<end>"}},
      {"a line that fills the item before its mark", file, "abc\nd", no_error, 3,
       {"abc@1,1,4", "@1,2,1", "d@1,3,1", "<end>"}},
      {"a line longer than the item", file, "abcdefg\n", no_error, 3,
       {"abc@1,1,4", "def@1,1,7", "g@1,2,1", "<end>"}},
      {"every byte a character, a page mark after a line mark", file, odd, no_error, 10,
       {odd_line + "@2,1,1", "c@2,2,1", "<end>"}},
      {"an unbuffered stream", unbuffered, odd, no_error, 10, {odd_line + "@2,1,1", "c@2,2,1", "<end>"}},
      {"short reads", short_reads, "abcdefgh\nij\n", no_error, 20, {"abcdefgh@1,2,1", "ij@1,3,1", "<end>"}},
      {"a byte pushed back outside the buffer", pushed_back, odd, no_error, 10,
       {odd_line + "@2,1,1", "c@2,2,1", "<end>"}},
      {"a pipe: a page mark is a character", pipe, "ab\n\fc\n", no_error, 10, {"ab@1,2,1", "\fc@1,3,1", "<end>"}},
      {"an empty file", file, "", no_error, 10, {"<end>"}},
      {"a read error at once, then good data", file, "ab\n", 0, 10, {"<error>", "ab@1,2,1", "<end>"}},
      {"a read error at a buffer's end within a line", file, a + "aaa\nz", buffer, buffer + 8,
       {"<error>", "aaa@1,2,1", "z@1,3,1", "<end>"}},
      {"a read error between short reads", short_reads, "abcdefgh\nij", 7, 20,
       {"<error>", "h@1,2,1", "ij@1,3,1", "<end>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    contract_stream s(c.kind, c.bytes, c.fail_at);
    s.record().page = 1;
    s.record().line = 1;
    s.record().col = 1;
    EXPECT_EQ(read_lines(s.file(), c.item_size), c.expected);
  }
}

}  // namespace
