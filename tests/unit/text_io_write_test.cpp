// Line output: put_line as one write request, new_line and putc, and the write status tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failures/exception_data.h"
#include "tests/support/expect_failure.h"
#include "tests/unit/text_file_fixture.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::MODE_ERROR;
using failures::STATUS_ERROR;
using failures::STORAGE_ERROR;
using text_file_test::counters;
using text_file_test::counters_of;
using text_file_test::printable;
using text_file_test::recorded_file;
using namespace std::string_literals;

struct put_line_case {
  std::string item;
  text_io::count col_before;
  // One element per write request, so an item and its line mark sent separately would not match.
  std::vector<std::string> writes;
};

TEST(put_line, writes_the_item_and_one_line_mark_in_one_request) {
  // Must arrive as a single request of 100,001 bytes, not in pieces the size of some buffer.
  const std::string long_item(100000, 'w');
  const std::vector<put_line_case> cases{
      {"abc", 1, {"abc\n"}},
      {"", 1, {"\n"}},
      {"abc", 9, {"abc\n"}},
      {"a\0\xff\n"s, 1, {"a\0\xff\n\n"s}},
      {"\r", 1, {"\r\n"}},
      {long_item, 1, {long_item + "\n"}},
  };
  for (const put_line_case& c : cases) {
    SCOPED_TRACE("item \"" + printable(c.item.substr(0, 20)) + "\", " + std::to_string(c.item.size()) + " bytes");
    recorded_file out;
    // The column before the call has no effect on the outcome: from 1 or from 9 it ends at 1, and
    // the line goes from 1 to 2. An item with a newline of its own still counts as one line.
    out.record().col = c.col_before;
    out.record().page = 3;
    text_io::put_line(out.file(), c.item);
    EXPECT_EQ(out.writes(), c.writes);
    // The outer parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(counters_of(out.record()), (counters{2, 1, 3}));
  }
}

// The current output is borrowed from whatever the process has and given back.
class current_output_swap {
 public:
  // saved_ is initialised before the body assigns through current_output(), so it holds the
  // earlier file, which may be null.
  explicit current_output_swap(text_io::file_type file) : saved_(text_io::current_output()) {
    text_io::current_output() = file;
  }
  ~current_output_swap() { text_io::current_output() = saved_; }
  // A copy would put the saved file back a second time, at the end of its own lifetime.
  current_output_swap(const current_output_swap&) = delete;
  current_output_swap& operator=(const current_output_swap&) = delete;

 private:
  text_io::file_type saved_;
};

TEST(put_line, without_a_file_writes_to_the_current_output) {
  recorded_file out;
  // Declared after `out` and so destroyed before it: the current output is given back while the
  // recorded file still exists.
  const current_output_swap swap(out.file());
  text_io::put_line("Nom");
  EXPECT_EQ(out.writes(), std::vector<std::string>{"Nom\n"});
  EXPECT_EQ(out.record().line, 2);
}

// A length whose block, with its line mark, passes the largest size is
// refused before anything is counted or written, instead of wrapping round to
// an empty block that the item would then be copied past.
TEST(put_line, an_item_whose_block_size_would_wrap_is_too_large) {
  recorded_file out;
  const char byte = 'x';
  // One line mark more than SIZE_MAX bytes makes 0 in std::size_t arithmetic.
  const std::string_view endless(&byte, SIZE_MAX);  // never read: refused before the copy
  EXPECT_FAILURE(text_io::put_line(out.file(), endless), STORAGE_ERROR, "object too large");
  EXPECT_EQ(out.writes(), std::vector<std::string>{});
  EXPECT_EQ(counters_of(out.record()), (counters{1, 1, 1}));
}

TEST(put_line, without_a_current_output_is_a_status_error) {
  // A null current output is refused with the same failure text as a null file passed to put_line
  // directly.
  const current_output_swap swap(nullptr);
  EXPECT_FAILURE(text_io::put_line("x"), STATUS_ERROR, "s-fileio:179");
}

TEST(new_line, writes_each_line_mark_as_one_character) {
  for (const text_io::count spacing : {1, 3}) {
    SCOPED_TRACE("spacing " + std::to_string(spacing));
    recorded_file out;
    out.record().col = 6;
    text_io::new_line(out.file(), spacing);
    // Unlike put_line's single request, a spacing of 3 gives three writes of "\n", and the line
    // goes from 1 to 4.
    EXPECT_EQ(out.writes(), std::vector<std::string>(static_cast<std::size_t>(spacing), "\n"));
    EXPECT_EQ(counters_of(out.record()), (counters{1 + spacing, 1, 1}));
  }
}

TEST(putc, writes_any_byte_and_changes_no_counter) {
  recorded_file out;
  // int{...} gives the list one element type; a char beside the plain 0 would not deduce. 0xff is
  // passed as 255, which is distinct from EOF.
  for (const int ch : {int{'x'}, 0, 0xff, int{'\n'}}) text_io::putc(ch, out.file());
  // The s suffix keeps the NUL as a one-byte string; a plain "\0" would convert to an empty one.
  EXPECT_EQ(out.writes(), (std::vector<std::string>{"x", "\0"s, "\xff", "\n"}));
  // Even the newline leaves the line at 1: counting is done by put_line and new_line, not by putc.
  EXPECT_EQ(counters_of(out.record()), (counters{1, 1, 1}));
}

TEST(write_status, closed_and_input_files_are_refused_and_nothing_is_written) {
  // A closed file is a null file_type, which gives STATUS_ERROR; an open file of the wrong mode
  // gives MODE_ERROR instead.
  text_io::file_type closed = nullptr;
  EXPECT_FAILURE(text_io::put_line(closed, "abc"), STATUS_ERROR, "s-fileio:179");
  EXPECT_FAILURE(text_io::new_line(closed, 1), STATUS_ERROR, "s-fileio:179");
  recorded_file in(text_io::file_mode::in_file);
  EXPECT_FAILURE(text_io::put_line(in.file(), "abc"), MODE_ERROR, "s-fileio:181");
  EXPECT_FAILURE(text_io::new_line(in.file(), 1), MODE_ERROR, "s-fileio:181");
  EXPECT_TRUE(in.writes().empty());
  EXPECT_EQ(counters_of(in.record()), (counters{1, 1, 1}));
}

TEST(write_status, inout_and_append_files_take_lines) {
  for (const auto mode : {text_io::file_mode::inout_file, text_io::file_mode::append_file}) {
    recorded_file out(mode);
    text_io::put_line(out.file(), "a");
    // The column is already 1 after put_line, yet new_line still writes a mark, giving an empty
    // line.
    text_io::new_line(out.file(), 1);
    EXPECT_EQ(out.writes(), (std::vector<std::string>{"a\n", "\n"}));
  }
}

}  // namespace
