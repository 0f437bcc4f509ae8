// Closing a text file: the list of open files, the stream, the current files and line termination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failures/exception_data.h"
#include "tests/support/expect_failure.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/text_file_fixture.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::STATUS_ERROR;
using text_file_test::descriptor_is_open;
using text_file_test::open_descriptor_count;
using text_file_test::open_file_list;
using text_file_test::recorded_file;
using text_io::file_type;

// Checks what close and terminate_line do to the state around a file: the list of open files, the
// descriptors, the three current files and the bytes that reach a stream. Files are either opened
// on real temporary files or built by hand as a recorded_file, which keeps each write as a string.
// The current files and the standard records belong to the whole process, so tests that change
// them work through guards that restore them at scope exit. Lists are compared with a snapshot
// taken beforehand, so files that were already open do not disturb the result.
TEST(close, a_closed_file_is_a_status_error) {
  file_type closed = nullptr;
  const auto files = open_file_list();
  EXPECT_FAILURE(text_io::close(closed), STATUS_ERROR, "s-fileio:155");
  EXPECT_EQ(closed, nullptr);
  EXPECT_EQ(open_file_list(), files);
}

TEST(close, takes_the_file_out_of_the_list_wherever_it_stands_and_closes_its_stream) {
  const test_support::temp_dir dir;
  const auto files_before = open_file_list();
  const long descriptors_before = open_descriptor_count();
  file_type a = nullptr;
  file_type b = nullptr;
  file_type c = nullptr;
  text_io::open(a, text_io::file_mode::in_file, dir.write("a", "a\n").string(), "");
  text_io::open(b, text_io::file_mode::in_file, dir.write("b", "b\n").string(), "");
  text_io::open(c, text_io::file_mode::in_file, dir.write("c", "c\n").string(), "");
  // The number has to be fetched now: close sets b to null, and the stream can no longer be
  // reached through it.
  const int b_fd = fileno(b->stream);
  // open puts a new file at the front, so the list runs c, b, a and then the earlier files; taking
  // b from between them leaves c, a.
  std::vector<file_type> expected{c, a};
  expected.insert(expected.end(), files_before.begin(), files_before.end());
  text_io::close(b);
  EXPECT_EQ(b, nullptr);
  // Must run before anything else opens a file, because the system hands out freed descriptor
  // numbers again.
  EXPECT_FALSE(descriptor_is_open(b_fd));
  EXPECT_EQ(open_file_list(), expected);
  text_io::close(c);
  text_io::close(a);
  EXPECT_EQ(open_file_list(), files_before);
  // Walking /proc/self/fd holds a descriptor of its own; it is in both counts and so cancels out.
  EXPECT_EQ(open_descriptor_count(), descriptors_before);
}

// The current files are borrowed and given back.
class current_files_swap {
 public:
  // saved_ is filled by the initializer list, before set overwrites the current files.
  current_files_swap(file_type in, file_type out, file_type err)
      : saved_{text_io::current_input(), text_io::current_output(), text_io::current_error()} {
    set(in, out, err);
  }
  ~current_files_swap() { set(saved_[0], saved_[1], saved_[2]); }
  current_files_swap(const current_files_swap&) = delete;
  current_files_swap& operator=(const current_files_swap&) = delete;

  // Same order as row::refers, so an index means the same current file in both.
  static std::vector<file_type> now() {
    return {text_io::current_input(), text_io::current_output(), text_io::current_error()};
  }

 private:
  static void set(file_type in, file_type out, file_type err) {
    text_io::current_input() = in;
    text_io::current_output() = out;
    text_io::current_error() = err;
  }
  file_type saved_[3];
};

TEST(close, nulls_only_the_first_current_file_that_refers_to_the_file) {
  recorded_file other(text_io::file_mode::in_file);
  struct row {
    const char* what;
    bool refers[3];  // current input, output, error refer to the file closed
    int nulled;      // the one that becomes null, -1 for none
  };
  const std::vector<row> rows{
      {"all three", {true, true, true}, 0},
      {"output and error", {false, true, true}, 1},
      {"input and error", {true, false, true}, 0},
      {"error only", {false, false, true}, 2},
      {"none", {false, false, false}, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    recorded_file closing(text_io::file_mode::in_file);
    // Copied because close nulls closing.file(), while the expected list still needs the old
    // pointer.
    const file_type f = closing.file();
    const file_type o = other.file();
    // Declared after closing, so it is destroyed first and the real current files are back before
    // the record goes.
    const current_files_swap swap(r.refers[0] ? f : o, r.refers[1] ? f : o, r.refers[2] ? f : o);
    text_io::close(closing.file());
    std::vector<file_type> expected;
    // For "output and error" this gives other, null, f: output is nulled and error goes on
    // referring to the closed file.
    for (int i = 0; i < 3; ++i) expected.push_back(i == r.nulled ? nullptr : r.refers[i] ? f : o);
    EXPECT_EQ(current_files_swap::now(), expected);
  }
}

// A standard record takes the recorded file's contents while the guard lives.
class standard_record_swap {
 public:
  // The whole record is replaced, its next link included, so saved_ must be copied before the
  // assignment.
  standard_record_swap(file_type standard, const text_io::text_afcb& contents)
      : standard_(standard), saved_(*standard) {
    *standard_ = contents;
    // The assignment brought in the self of contents; it has to refer to the standard record
    // again.
    standard_->self = standard_;
  }
  ~standard_record_swap() { *standard_ = saved_; }
  standard_record_swap(const standard_record_swap&) = delete;
  standard_record_swap& operator=(const standard_record_swap&) = delete;

 private:
  file_type standard_;
  text_io::text_afcb saved_;
};

enum class which { plain, standard_output, standard_error };

struct termination_case {
  const char* what;
  which record;
  text_io::file_mode mode;
  text_io::count line, col, page;
  std::size_t line_marks;
};

TEST(terminate_line, ends_an_unfinished_line_and_an_output_file_that_received_nothing) {
  using text_io::file_mode;
  const std::vector<termination_case> cases{
      {"col not 1", which::plain, file_mode::out_file, 3, 4, 1, 1},
      {"nothing written", which::plain, file_mode::out_file, 1, 1, 1, 1},
      {"after whole lines", which::plain, file_mode::out_file, 2, 1, 1, 0},
      {"on a later page", which::plain, file_mode::out_file, 1, 1, 2, 0},
      {"append file with col not 1", which::plain, file_mode::append_file, 1, 2, 1, 1},
      {"input file", which::plain, file_mode::in_file, 1, 5, 1, 0},
      {"standard output at col 1", which::standard_output, file_mode::out_file, 1, 1, 1, 0},
      {"standard error at col 1", which::standard_error, file_mode::out_file, 1, 1, 1, 0},
      {"standard output with col not 1", which::standard_output, file_mode::out_file, 1, 2, 1, 1},
      {"standard error with col not 1", which::standard_error, file_mode::out_file, 4, 9, 2, 1},
  };
  for (const termination_case& c : cases) {
    SCOPED_TRACE(c.what);
    recorded_file out(c.mode);
    out.record().line = c.line;
    out.record().col = c.col;
    out.record().page = c.page;
    if (c.record == which::plain) {
      text_io::terminate_line(out.file());
    } else {
      const file_type standard =
          c.record == which::standard_output ? text_io::standard_output() : text_io::standard_error();
      // The standard file must be passed itself for its exception to apply; its borrowed contents
      // carry the stream of out, so a mark still lands in out.writes().
      const standard_record_swap swap(standard, out.record());
      text_io::terminate_line(standard);
    }
    EXPECT_EQ(out.writes(), std::vector<std::string>(c.line_marks, "\n"));
  }
}

// Col 7 is an unfinished line and col 1 a file that received nothing; both get exactly one mark.
TEST(close, terminates_the_line_of_an_output_file) {
  for (const text_io::count col : {1, 7}) {
    SCOPED_TRACE("col " + std::to_string(col));
    recorded_file out;
    out.record().col = col;
    // A hand-built record is not in the list until chained. It goes to the front, which is why the
    // expected list is the snapshot without its first member.
    text_io::chain_file(out.file());
    const auto files = open_file_list();
    text_io::close(out.file());
    EXPECT_EQ(out.file(), nullptr);
    EXPECT_EQ(out.writes(), std::vector<std::string>{"\n"});
    EXPECT_EQ(open_file_list(), std::vector<file_type>(files.begin() + 1, files.end()));
  }
}

}  // namespace
