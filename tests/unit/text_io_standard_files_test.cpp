// Start-up of the standard files and the end-of-run clean-up, each run in a child process of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "failures/occurrence.h"
#include "failures/region.h"
#include "tests/support/child_text.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/text_file_fixture.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace {

using text_file_test::counters;
using text_file_test::descriptor_is_open;
using text_file_test::counters_of;
using text_file_test::open_file_list;
using text_io::file_type;

// What a child found wrong, one line each. The child cannot use the test's
// assertions: its standard streams are the ones under test.
class complaints {
 public:
  // A failed check only adds a line and lets the body go on, so one run can list several
  // complaints; the text stays empty as long as every check held.
  void check(bool holds, const std::string& what) {
    if (!holds) text_ += what + "\n";
  }
  // Both values must deduce the same T, which is why callers spell out std::string(...) or
  // std::vector<file_type>{} around their expectations. A mismatch of 2 against 1 under the name
  // "x" is recorded as "x: got 2, expected 1".
  template <typename T>
  void equal(const T& got, const T& want, const std::string& what) {
    if (got == want) return;
    std::ostringstream line;
    line << what << ": got " << testing::PrintToString(got) << ", expected " << testing::PrintToString(want);
    text_ += line.str() + "\n";
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Runs `body` in a forked child, so that what it does to the process's
// standard files stays there; gives its complaints, empty when all held.
std::string in_child(const std::function<void(complaints&)>& body) {
  // `found` lives outside the region given to completes, so complaints made before a failure was
  // raised are kept, and the line naming the failure comes after them.
  return test_support::text_from_child([&] {
    complaints found;
    if (!failures::completes([&] { body(found); })) {
      found.check(false, std::string("raised ") + failures::current_occurrence().id->full_name);
    }
    return found.text();
  });
}

// The child's standard streams: input from /dev/null, output to a regular
// file, error to a pipe whose read end the child keeps. Output and error are
// made fully buffered first, so that only the start-up can make them unbuffered.
struct redirected_streams {
  std::filesystem::path out_path;
  int err_reader = -1;

  // Has to be constructed before initialize_standard_files: the setvbuf calls here would otherwise
  // undo the buffering that the start-up chose.
  redirected_streams(const test_support::temp_dir& dir, complaints& found) {
    out_path = dir.path() / "out.txt";
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err[2] = {-1, -1};
    // O_NONBLOCK lets written_err stop when the pipe is empty: the write end stays open in this
    // same process, so a blocking read would wait forever instead of meeting an end of file.
    found.check(in >= 0 && out >= 0 && pipe2(err, O_NONBLOCK) == 0, "cannot make the streams");
    // dup2 returns the descriptor it replaced, hence the comparisons with 0, 1 and 2; stdin,
    // stdout and stderr then work on the new files without being reopened.
    found.check(dup2(in, 0) == 0 && dup2(out, 1) == 1 && dup2(err[1], 2) == 2, "dup2 failed");
    err_reader = err[0];
    found.check(std::setvbuf(stdout, nullptr, _IOFBF, 4096) == 0, "setvbuf stdout");
    found.check(std::setvbuf(stderr, nullptr, _IOFBF, 4096) == 0, "setvbuf stderr");
  }
  // Reads the file by name from its start, so a later call repeats the earlier text: the clean-up
  // test expects "abc\nafter\n" the second time, not just "after\n".
  std::string written_out() const { return test_support::read_file(out_path); }
  // Takes the text out of the pipe, so unlike written_out a later call gives only what came since.
  // The loop ends on 0 as well as on -1, which is what read returns for an empty non-blocking
  // pipe.
  std::string written_err() const {
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(err_reader, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    return text;
  }
};

struct standard_case {
  const char* name;
  file_type record;
  std::FILE* stream;
  text_io::file_mode mode;
  // The expected is_regular_file, which follows from redirected_streams: true for standard output,
  // sent to out.txt, and false for /dev/null and the pipe.
  bool regular;
};

void check_standard_record(const standard_case& c, complaints& found) {
  const text_io::text_afcb& r = *c.record;
  const std::string what = c.name;
  // One byte more than the name is compared so that the ending NUL is covered: for "*stdin", 6
  // characters and the NUL, 7 bytes.
  found.equal(std::string(r.name, std::strlen(c.name) + 1), std::string(c.name) + '\0', what + " name");
  found.equal(std::string(r.form, 1), std::string(1, '\0'), what + " form");
  found.check(r.stream == c.stream, what + " stream");
  found.check(r.mode == c.mode, what + " mode");
  found.equal(r.is_regular_file, c.regular, what + " is_regular_file");
  found.check(!r.is_temporary_file && r.is_system_file && r.is_text_file, what + " flags");
  found.equal(r.access_method, 'T', what + " access_method");
  found.equal(counters_of(r), counters{1, 1, 1}, what + " counters");
  found.check(r.line_length == 0 && r.page_length == 0, what + " line and page length");
  found.check(!r.before_lm && !r.before_lm_pm, what + " look-ahead flags");
  found.check(r.self == c.record, what + " self");
}

TEST(initialize_standard_files, sets_up_the_three_records_at_the_front_of_open_files) {
  EXPECT_EQ(in_child([](complaints& found) {
              const test_support::temp_dir dir;
              const redirected_streams streams(dir, found);
              // Taken before the start-up, since files already chained must stay in the list, in
              // their order, behind the three new records.
              const auto before = open_file_list();
              text_io::initialize_standard_files();
              std::vector<file_type> expected{text_io::standard_error(), text_io::standard_output(),
                                              text_io::standard_input()};
              expected.insert(expected.end(), before.begin(), before.end());
              found.equal(open_file_list(), expected, "open_files");
              found.check(text_io::standard_error()->prev == nullptr, "front has no prev");
              const std::vector<standard_case> cases{
                  {"*stderr", text_io::standard_error(), stderr, text_io::file_mode::out_file, false},
                  {"*stdout", text_io::standard_output(), stdout, text_io::file_mode::out_file, true},
                  {"*stdin", text_io::standard_input(), stdin, text_io::file_mode::in_file, false},
              };
              for (const standard_case& c : cases) check_standard_record(c, found);
              found.check(text_io::current_input() == text_io::standard_input(), "current input");
              found.check(text_io::current_output() == text_io::standard_output(), "current output");
              found.check(text_io::current_error() == text_io::standard_error(), "current error");
              // The test makes no flush before reading back: under the full buffering set earlier,
              // these four bytes would not fill the buffer and so would not leave the stream by
              // themselves.
              text_io::put_line("abc");
              found.equal(streams.written_out(), std::string("abc\n"), "standard output, unbuffered");
              text_io::put_line(text_io::standard_error(), "err");
              found.equal(streams.written_err(), std::string("err\n"), "standard error, unbuffered");
            }),
            "");
}

TEST(close_open_files, closes_a_file_opened_last_and_leaves_the_standard_streams_usable) {
  EXPECT_EQ(in_child([](complaints& found) {
              const test_support::temp_dir dir;
              const redirected_streams streams(dir, found);
              text_io::initialize_standard_files();
              file_type descriptor = nullptr;
              text_io::open(descriptor, text_io::file_mode::in_file, dir.write("d.txt", "x\n").string(), "");
              // Kept as a plain number, so that the check after the clean-up need not go through
              // the record or its stream.
              const int fd = fileno(descriptor->stream);
              text_io::put_line("abc");
              text_io::close_open_files();
              // The standard records leave the list too, though their streams stay open and
              // standard output's record can still be read below.
              found.equal(open_file_list(), std::vector<file_type>{}, "open_files afterwards");
              found.check(!descriptor_is_open(fd), "the descriptor file's stream is closed");
              found.check(text_io::current_input() == nullptr && text_io::current_output() == nullptr &&
                              text_io::current_error() == nullptr,
                          "current files null");
              found.equal(std::string(text_io::standard_output()->name), std::string("*stdout"), "record kept");
              // put_line had already ended its line, so the column was back at 1 and the clean-up
              // finds no unfinished line to end; the next test covers the other case.
              found.equal(streams.written_out(), std::string("abc\n"), "nothing written by the clean-up");
              // Written with fputs because the current files are null by now. With no flush here
              // either, the two reads below also need the streams to be still unbuffered.
              found.check(std::fputs("after\n", stdout) >= 0 && std::fputs("late\n", stderr) >= 0,
                          "standard streams take writes");
              found.equal(streams.written_out(), std::string("abc\nafter\n"), "standard output afterwards");
              found.equal(streams.written_err(), std::string("late\n"), "standard error afterwards");
              for (int std_fd = 0; std_fd < 3; ++std_fd) {
                found.check(descriptor_is_open(std_fd), "descriptor " + std::to_string(std_fd) + " open");
              }
            }),
            "");
}

// A stream whose writes join one log shared by several streams, each write
// marked with the stream's tag.
struct tagged_log {
  // One entry per write call, in order of arrival across the streams, so a test sees both who
  // wrote first and how the output was cut up.
  std::vector<std::string> lines;
  struct tag {
    tagged_log* log;
    const char* name;
  };
  // The stream keeps the address of `t` as its cookie, so the tag and its log must outlive it.
  // Gives null if fopencookie fails. Without buffering, each write reaches the log at once rather
  // than at a flush or close.
  static std::FILE* stream(tag& t) {
    const cookie_io_functions_t functions{nullptr, write, nullptr, nullptr};
    std::FILE* s = fopencookie(&t, "w", functions);
    if (s != nullptr) static_cast<void>(std::setvbuf(s, nullptr, _IONBF, 0));
    return s;
  }
  // Returning the full size tells the C library that all bytes were taken. A line mark on the
  // stream tagged "out" is logged as "out:\n".
  static ssize_t write(void* cookie, const char* buffer, std::size_t size) {
    auto& t = *static_cast<tag*>(cookie);
    t.log->lines.push_back(std::string(t.name) + ":" + std::string(buffer, size));
    return static_cast<ssize_t>(size);
  }
};

TEST(close_open_files, closes_from_the_front_ending_each_unfinished_output_line) {
  EXPECT_EQ(in_child([](complaints& found) {
              text_io::initialize_standard_files();
              tagged_log log;
              tagged_log::tag out_tag{&log, "out"};
              tagged_log::tag err_tag{&log, "err"};
              tagged_log::tag late_tag{&log, "late"};
              // Only the stream pointers in the records change; the process's own stdout and
              // stderr are not touched.
              text_io::standard_output()->stream = tagged_log::stream(out_tag);
              text_io::standard_error()->stream = tagged_log::stream(err_tag);
              // A column above 1 means an unfinished line: 2 stands for one character written, 3
              // for two. Standard input gets such a column as well, although no mark is expected
              // for it.
              text_io::standard_output()->col = 2;
              text_io::standard_error()->col = 3;
              text_io::standard_input()->col = 4;
              // Opened last; a system file, so that the clean-up leaves this
              // record and its stream alone.
              text_io::text_afcb late = *text_io::standard_output();
              // The copy brings along column 2, so its line counts as unfinished too, but also
              // standard output's stream and self pointer, which are replaced before the record is
              // chained.
              late.stream = tagged_log::stream(late_tag);
              late.self = &late;
              text_io::chain_file(&late);
              text_io::close_open_files();
              // With `late` chained in front, the list runs late, error, output, input, and the
              // marks must come in that order.
              found.equal(log.lines, std::vector<std::string>{"late:\n", "err:\n", "out:\n"}, "line marks in order");
              found.equal(open_file_list(), std::vector<file_type>{}, "open_files afterwards");
              // Ending the line took the line number from 1 to 2 and the column from 2 back to 1.
              found.equal(counters_of(*text_io::standard_output()), counters{2, 1, 1}, "standard output counted");
            }),
            "");
}

}  // namespace
