// Line and character input: get_line and get with their counters, and the character primitives.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <string_view>
#include <vector>

#include "failures/exception_data.h"
#include "tests/support/expect_failure.h"
#include "tests/unit/text_file_fixture.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::END_ERROR;
using failures::MODE_ERROR;
using failures::STATUS_ERROR;
using text_file_test::at_terminator;
using text_file_test::counters;
using text_file_test::counters_of;
using text_file_test::opened_file;
using text_file_test::printable;
using text_file_test::recorded_file;
using text_file_test::source;
using text_io::count_last;
using namespace std::string_literals;

constexpr char unused = '#';  // fills the buffer, so that a store past `last` shows

// Flags and counters set by hand before the read.
struct preset {
  // A line mark already taken from the stream but not yet counted. The next read acts on it first,
  // so the input text of such a row does not contain it.
  bool before_lm = false;
  // Used together with before_lm: the page mark after that line mark has been taken as well.
  bool before_lm_pm = false;
  text_io::count line = 1;
  text_io::count col = 1;
  text_io::count page = 1;
};

// Only the record changes, not the stream's position. It has to run after the file is opened and
// before the read under test.
void apply(const preset& p, text_io::text_afcb& record) {
  record.before_lm = p.before_lm;
  record.before_lm_pm = p.before_lm_pm;
  record.line = p.line;
  record.col = p.col;
  record.page = p.page;
}

struct get_line_case {
  std::string what;
  std::string input;
  std::size_t size;  // buffer length L - F + 1
  // The result counts from here: "AB" at first index 5 ends at 6, and an empty line there gives 4,
  // one less than the first index.
  int first;
  source from;
  preset before;
  int last;
  std::string stored;
  counters after;
  int next;  // what getc gives after the read
  // True only in the row where an empty buffer returns before the waiting line mark is dealt with.
  bool before_lm_after = false;
};

TEST(get_line, one_read_stores_the_line_counts_it_and_leaves_the_rest) {
  const source file = source::regular_file;
  const source pipe = source::pipe;
  const std::vector<get_line_case> cases{
      {"two characters without a line mark", "AB", 10, 1, file, {}, 2, "AB", {2, 1, 1}, at_terminator},
      {"two characters and a line mark", "AB\n", 10, 1, file, {}, 2, "AB", {2, 1, 1}, at_terminator},
      {"a line mark alone", "\n", 10, 1, file, {}, 0, "", {2, 1, 1}, at_terminator},
      {"an empty line before another", "\nX", 10, 1, file, {}, 0, "", {2, 1, 1}, 'X'},
      {"a line that fills the buffer", "ABC\nD", 3, 1, file, {}, 3, "ABC", {1, 4, 1}, '\n'},
      {"a full buffer adds its length to col", "ABC\n", 3, 1, file, {.col = 5}, 3, "ABC", {1, 8, 1}, '\n'},
      {"a line longer than the buffer", "ABCDE\n", 3, 1, file, {}, 3, "ABC", {1, 4, 1}, 'D'},
      {"CR before the line mark is kept", "AB\r\n", 10, 1, file, {}, 3, "AB\r", {2, 1, 1}, at_terminator},
      {"a page mark inside a line is stored", "A\fB\n", 10, 1, file, {}, 3, "A\fB", {2, 1, 1}, at_terminator},
      {"a page mark after the line mark is consumed", "A\n\fB\n", 10, 1, file, {}, 1, "A", {1, 1, 2}, 'B'},
      {"only one page mark is consumed", "A\n\f\fB", 10, 1, file, {}, 1, "A", {1, 1, 2}, '\f'},
      {"NUL and 0xFF are characters", "A\0\xff" "B\n"s, 10, 1, file, {}, 4, "A\0\xff" "B"s, {2, 1, 1},
       at_terminator},
      {"0xFF last, without a line mark", "\xff", 10, 1, file, {}, 1, "\xff", {2, 1, 1}, at_terminator},
      {"first index 5", "AB\n", 10, 5, file, {}, 6, "AB", {2, 1, 1}, at_terminator},
      {"first index 5, an empty line", "\nA", 10, 5, file, {}, 4, "", {2, 1, 1}, 'A'},
      {"first index 5, a full buffer", "ABCD", 3, 5, file, {}, 7, "ABC", {1, 4, 1}, 'D'},
      {"first index 0", "AB\n", 10, 0, file, {}, 1, "AB", {2, 1, 1}, at_terminator},
      {"the line counter stops at its top", "\n", 10, 1, file, {.line = count_last}, 0, "",
       {count_last, 1, 1}, at_terminator},
      {"an empty buffer reads nothing", "AB\n", 0, 1, file, {.col = 3}, 0, "", {1, 3, 1}, 'A'},
      {"an empty buffer at first index 5", "AB\n", 0, 5, file, {}, 4, "", {1, 1, 1}, 'A'},
      {"an empty buffer leaves before_lm set", "AB\n", 0, 1, file, {.before_lm = true}, 0, "", {1, 1, 1}, 'A',
       true},
      {"a taken line mark ends the line at once", "X\n", 10, 1, file, {.before_lm = true, .col = 4}, 0, "",
       {2, 1, 1}, 'X'},
      {"a taken line mark is followed by the page-mark read", "\fX", 10, 1, file, {.before_lm = true}, 0, "",
       {1, 1, 2}, 'X'},
      {"a taken line and page mark read nothing more", "\fX", 10, 1, file,
       {.before_lm = true, .before_lm_pm = true, .line = 3}, 0, "", {1, 1, 2}, '\f'},
      {"pipe: a line and its mark", "AB\nC", 10, 1, pipe, {}, 2, "AB", {2, 1, 1}, 'C'},
      {"pipe: no page mark is consumed after a line mark", "A\n\fB\n", 10, 1, pipe, {}, 1, "A", {2, 1, 1},
       '\f'},
      {"pipe: a line without a line mark", "AB", 10, 1, pipe, {}, 2, "AB", {2, 1, 1}, at_terminator},
      {"pipe: a taken line mark reads nothing more", "\fX", 10, 1, pipe, {.before_lm = true}, 0, "", {2, 1, 1},
       '\f'},
  };
  for (const get_line_case& c : cases) {
    SCOPED_TRACE(c.what + ": \"" + printable(c.input) + "\"");
    opened_file f(c.input, c.from);
    apply(c.before, f.record());
    std::string buffer(c.size, unused);
    EXPECT_EQ(text_io::get_line(f.file(), buffer, c.first), c.last);
    // The rest of the buffer must still hold the fill character: "AB" in a buffer of ten leaves
    // eight of them.
    EXPECT_EQ(buffer, c.stored + std::string(c.size - c.stored.size(), unused));
    EXPECT_EQ(counters_of(f.record()), c.after);
    EXPECT_EQ(f.record().before_lm, c.before_lm_after);
    EXPECT_FALSE(f.record().before_lm_pm);
    // Checked last because it takes a character from the stream.
    EXPECT_EQ(f.next(), c.next);
  }
}

struct line_sequence_case {
  std::string what;
  std::string input;
  std::size_t size;
  source from;
  std::vector<std::string> lines;  // each read's stored characters, until the terminator
  // The counters after the failing read, which must leave them as the last successful one did.
  counters at_end;
};

// A line that just fills the buffer leaves its mark behind, so "ABC\n" with room for three gives
// "ABC" and then an empty line, with the line counter at 2. Given more room, a mark at the end of
// the file is taken with its line and no empty line follows.
TEST(get_line, reads_a_whole_file_line_by_line_then_fails_at_its_terminator) {
  const source file = source::regular_file;
  const source pipe = source::pipe;
  const std::vector<line_sequence_case> cases{
      {"an empty file", "", 10, file, {}, {1, 1, 1}},
      {"no line mark at the end", "AB", 10, file, {"AB"}, {2, 1, 1}},
      {"a line mark at the end has no empty line after it", "AB\n", 10, file, {"AB"}, {2, 1, 1}},
      {"an empty last line", "AB\n\n", 10, file, {"AB", ""}, {3, 1, 1}},
      {"a line exactly filling the buffer", "ABC\n", 3, file, {"ABC", ""}, {2, 1, 1}},
      {"a line split over two reads", "ABCDE\nF\n", 3, file, {"ABC", "DE", "F"}, {3, 1, 1}},
      {"a line split over three reads", "ABCDEFG", 3, file, {"ABC", "DEF", "G"}, {2, 1, 1}},
      {"a page mark after a line mark", "A\n\fB\n", 10, file, {"A", "B"}, {2, 1, 2}},
      {"a page mark at the start stays in the line", "\fA\n", 10, file, {"\fA"}, {2, 1, 1}},
      {"pipe: a page mark starts the next line", "A\n\fB\n", 10, pipe, {"A", "\fB"}, {3, 1, 1}},
      {"pipe: an empty pipe", "", 10, pipe, {}, {1, 1, 1}},
  };
  for (const line_sequence_case& c : cases) {
    SCOPED_TRACE(c.what + ": \"" + printable(c.input) + "\"");
    opened_file f(c.input, c.from);
    std::string buffer(c.size, unused);
    for (const std::string& line : c.lines) {
      const int last = text_io::get_line(f.file(), buffer, 1);
      // The first index is 1 here, so the returned last index is also the number of characters
      // stored.
      EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(last)), line);
    }
    // Filled again so that the check after the failure shows that nothing was stored.
    buffer.assign(c.size, unused);
    EXPECT_FAILURE(text_io::get_line(f.file(), buffer, 1), END_ERROR, "a-textio:617");
    EXPECT_EQ(buffer, std::string(c.size, unused));
    EXPECT_EQ(counters_of(f.record()), c.at_end);
    EXPECT_EQ(f.next(), at_terminator);
  }
}

// A buffer without room returns before the stream is looked at, so there is no END_ERROR even at
// the end of the file. The result is the first index minus one: 0 for 1, and 8 for 9.
TEST(get_line, an_empty_buffer_at_the_terminator_gives_first_minus_one) {
  opened_file f("");
  std::string empty;
  EXPECT_EQ(text_io::get_line(f.file(), empty, 1), 0);
  EXPECT_EQ(text_io::get_line(f.file(), empty, 9), 8);
  EXPECT_EQ(counters_of(f.record()), (counters{1, 1, 1}));
}

// The read descriptor of the pipe is made non-blocking with the writer still
// there: a read past what was written fails at once instead of waiting, so a
// look-ahead after the line mark shows as a read error.
TEST(get_line, does_not_read_past_the_line_mark_of_a_pipe) {
  opened_file f("AB\n", source::pipe, true);
  const int fd = fileno(f.record().stream);
  // The present flags are read first and kept; only O_NONBLOCK is added.
  ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
  std::string buffer(10, unused);
  EXPECT_EQ(text_io::get_line(f.file(), buffer, 1), 2);
  EXPECT_EQ(counters_of(f.record()), (counters{2, 1, 1}));
  // The page mark arrives only after the first line has been returned. It then belongs to the
  // second line, which is stored as "\fC" and gives 2 as its last index.
  f.write_more("\fC\n");
  f.end_writing();
  EXPECT_EQ(text_io::get_line(f.file(), buffer, 1), 2);
  EXPECT_EQ(buffer.substr(0, 2), "\fC");
}

struct get_case {
  std::string what;
  std::string input;
  source from;
  preset before;
  int result;  // the character, or at_terminator for END_ERROR "a-textio:396"
  // The order is line, column, page. After an END_ERROR they include the marks passed on the way.
  counters after;
  int next;
};

// A line mark adds a line and sets col to 1; a page mark adds a page and sets line and col to 1.
// For "\n\f\n\fx" the line goes 2, 1, 2, 1 and the page ends at 3, then 'x' moves col to 2. In a
// pipe a page mark is returned as a character.
TEST(get, passes_over_marks_counting_them_and_returns_the_next_character) {
  const source file = source::regular_file;
  const source pipe = source::pipe;
  const std::vector<get_case> cases{
      {"a letter", "xy", file, {}, 'x', {1, 2, 1}, 'y'},
      {"two line marks then x", "\n\nx", file, {}, 'x', {3, 2, 1}, at_terminator},
      {"a blank is a character", " x", file, {}, ' ', {1, 2, 1}, 'x'},
      {"CR is a character", "\r\n", file, {}, '\r', {1, 2, 1}, '\n'},
      {"0xFF is a character", "\xff", file, {}, 0xff, {1, 2, 1}, at_terminator},
      {"NUL is a character", "\0x"s, file, {}, 0, {1, 2, 1}, 'x'},
      {"col grows from where it stood", "x", file, {.col = 7}, 'x', {1, 8, 1}, at_terminator},
      {"a page mark counts a page", "\fx", file, {.line = 4}, 'x', {1, 2, 2}, at_terminator},
      {"line and page marks", "\n\f\n\fx", file, {}, 'x', {1, 2, 3}, at_terminator},
      {"pipe: a page mark is a character", "\fx", pipe, {}, '\f', {1, 2, 1}, 'x'},
      {"pipe: line marks are passed over", "\n\nx", pipe, {}, 'x', {3, 2, 1}, at_terminator},
      {"a taken line mark", "x", file, {.before_lm = true, .col = 5}, 'x', {2, 2, 1}, at_terminator},
      {"a taken line and page mark", "x", file, {.before_lm = true, .before_lm_pm = true, .line = 3, .col = 5},
       'x', {1, 2, 2}, at_terminator},
      {"an empty file", "", file, {}, at_terminator, {1, 1, 1}, at_terminator},
      {"marks before the terminator stay counted", "\n\n", file, {}, at_terminator, {3, 1, 1}, at_terminator},
      {"a page mark before the terminator", "\n\f", file, {}, at_terminator, {1, 1, 2}, at_terminator},
      {"a taken line mark before the terminator", "", file, {.before_lm = true, .col = 3}, at_terminator,
       {2, 1, 1}, at_terminator},
      // Just below their top, the counters reach it and stay there.
      {"the line counter stops at its top", "\n\n\nx", file, {.line = count_last - 1}, 'x',
       {count_last, 2, 1}, at_terminator},
      {"the page counter stops at its top", "\f\f\fx", file, {.page = count_last - 1}, 'x',
       {1, 2, count_last}, at_terminator},
      {"the column counter stops at its top", "x", file, {.col = count_last - 1}, 'x',
       {1, count_last, 1}, at_terminator},
      {"the column counter at its top stays", "x", file, {.col = count_last}, 'x', {1, count_last, 1},
       at_terminator},
  };
  for (const get_case& c : cases) {
    SCOPED_TRACE(c.what + ": \"" + printable(c.input) + "\"");
    opened_file f(c.input, c.from);
    apply(c.before, f.record());
    if (c.result == at_terminator) {
      EXPECT_FAILURE(text_io::get(f.file()), END_ERROR, "a-textio:396");
    } else {
      // Where char is signed, the byte 0xff comes back as -1, so it is converted before being
      // compared with the table's 255.
      EXPECT_EQ(static_cast<unsigned char>(text_io::get(f.file())), c.result);
    }
    EXPECT_EQ(counters_of(f.record()), c.after);
    // Marks set beforehand are used up by the read, whether it returns a character or fails.
    EXPECT_FALSE(f.record().before_lm);
    EXPECT_FALSE(f.record().before_lm_pm);
    EXPECT_EQ(f.next(), c.next);
  }
}

// The status is checked before the mode, since a closed handle has no record to take a mode from.
TEST(read_status, closed_and_output_files_are_refused_by_get_line_and_get) {
  text_io::file_type closed = nullptr;
  std::string buffer(4, unused);
  EXPECT_FAILURE(text_io::get_line(closed, buffer, 1), STATUS_ERROR, "s-fileio:166");
  EXPECT_FAILURE(text_io::get(closed), STATUS_ERROR, "s-fileio:166");
  for (const auto mode : {text_io::file_mode::out_file, text_io::file_mode::append_file}) {
    recorded_file out(mode);
    EXPECT_FAILURE(text_io::get_line(out.file(), buffer, 1), MODE_ERROR, "s-fileio:168");
    // An empty buffer returns early on an input file, but the mode check comes before that, so an
    // output file is refused here as well.
    EXPECT_FAILURE(text_io::get_line(out.file(), std::span<char>(), 1), MODE_ERROR, "s-fileio:168");
    EXPECT_FAILURE(text_io::get(out.file()), MODE_ERROR, "s-fileio:168");
    EXPECT_EQ(counters_of(out.record()), (counters{1, 1, 1}));
    EXPECT_TRUE(out.writes().empty());
  }
  // One buffer serves all the calls, so this single check covers both the closed handle and the
  // two output modes.
  EXPECT_EQ(buffer, std::string(4, unused));
}

// The byte 0xff and the end of the file must stay distinct, and the end must be reported again on
// a repeated call. These primitives leave the counters alone; counting is done by get and
// get_line.
TEST(getc, gives_every_byte_then_the_end_of_file_value_again_and_again) {
  opened_file f("A\xff\0"s);
  EXPECT_EQ(text_io::getc(f.file()), 'A');
  EXPECT_EQ(text_io::getc(f.file()), 0xff);
  EXPECT_EQ(text_io::getc(f.file()), 0);
  EXPECT_EQ(text_io::getc(f.file()), at_terminator);
  EXPECT_EQ(text_io::getc(f.file()), at_terminator);
  EXPECT_EQ(counters_of(f.record()), (counters{1, 1, 1}));
}

// Pushing back the end-of-file value changes nothing, either in the middle of the file, where 'B'
// still follows, or at its end. A real character can be pushed back even after the end has been
// reached and is then read normally.
TEST(ungetc, pushes_one_character_back_and_ignores_the_end_of_file_value) {
  opened_file f("AB");
  EXPECT_EQ(text_io::getc(f.file()), 'A');
  text_io::ungetc(at_terminator, f.file());
  EXPECT_EQ(text_io::getc(f.file()), 'B');
  text_io::ungetc(0xff, f.file());
  EXPECT_EQ(text_io::getc(f.file()), 0xff);
  EXPECT_EQ(text_io::getc(f.file()), at_terminator);
  text_io::ungetc(at_terminator, f.file());
  EXPECT_EQ(text_io::getc(f.file()), at_terminator);
  text_io::ungetc('\n', f.file());
  // The line mark comes back as a plain character and is not counted, as the line counter below
  // still stands at 1.
  EXPECT_EQ(text_io::getc(f.file()), '\n');
  EXPECT_EQ(counters_of(f.record()), (counters{1, 1, 1}));
}

// The C library's ungetc ignores EOF, which is commonly -1, the value 0xff would take as a signed
// char. The byte therefore has to be passed as 255 to survive, and reading must then go on with
// 'B'.
TEST(getc, a_byte_pushed_back_is_the_next_read_byte_0_to_255) {
  opened_file f("\xff" "B");
  EXPECT_EQ(text_io::getc(f.file()), 0xff);
  text_io::ungetc(0xff, f.file());
  EXPECT_EQ(text_io::getc(f.file()), 0xff);
  EXPECT_EQ(text_io::getc(f.file()), 'B');
  EXPECT_EQ(text_io::getc(f.file()), at_terminator);
  EXPECT_EQ(counters_of(f.record()), (counters{1, 1, 1}));
}

}  // namespace
