// Writes a stream does not take: device failures, with the line marks handed
// over counted; and the report's single request on a standard error that
// takes part of it or nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "failures/exception_data.h"
#include "run/report.h"
#include "platform/platform.h"
#include "tests/inject/inject_fixture.h"
#include "tests/support/checker_output.h"
#include "tests/support/expect_failure.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::DEVICE_ERROR;
using text_io::file_mode;

class refused_write : public inject::inject_test {
 protected:
  void TearDown() override {
    // What the stream still holds was refused once already; its close may
    // fail again and tells nothing more.
    if (stream_ != nullptr) static_cast<void>(std::fclose(stream_));
    inject::inject_test::TearDown();
  }
  // An unbuffered output record, as standard output is from start-up on.
  text_io::file_type output_on(std::FILE* stream) {
    stream_ = stream;
    EXPECT_NE(stream_, nullptr);
    static_cast<void>(std::setvbuf(stream_, nullptr, _IONBF, 0));
    inject::fill_record(record_, stream_, file_mode::out_file, false);
    return &record_;
  }
  inject::stream_script script_;  // outlives the stream, which TearDown closes
  std::FILE* stream_ = nullptr;
  text_io::text_afcb record_{};
};

TEST_F(refused_write, put_line_on_a_full_device_counts_the_line) {
  for (const std::string& item : {std::string(), std::string("abc"), std::string(2000, 'x')}) {
    SCOPED_TRACE(item.size());
    text_io::file_type f = output_on(std::fopen("/dev/full", "w"));
    EXPECT_FAILURE(text_io::put_line(f, item), DEVICE_ERROR, "s-fileio:1037");
    EXPECT_EQ(f->line, 2);
    EXPECT_EQ(f->page, 1);
    EXPECT_EQ(std::fclose(stream_), 0);
    stream_ = nullptr;
  }
  expect_nothing_left_behind();
}

TEST_F(refused_write, put_line_on_a_stream_that_takes_part_of_the_block) {
  script_.write_capacity = 2;
  text_io::file_type f = output_on(inject::scripted_stream(script_, "w"));
  EXPECT_FAILURE(text_io::put_line(f, "abc"), DEVICE_ERROR, "s-fileio:1037");
  EXPECT_EQ(script_.written, "ab");
  EXPECT_EQ(f->line, 2);
}

TEST_F(refused_write, putc_and_new_line_on_a_full_device) {
  text_io::file_type f = output_on(std::fopen("/dev/full", "w"));
  EXPECT_FAILURE(text_io::putc('a', f), DEVICE_ERROR, "a-textio:1110");
  EXPECT_FAILURE(text_io::new_line(f, 1), DEVICE_ERROR, "a-textio:1110");
  EXPECT_EQ(f->line, 1);
}

TEST_F(refused_write, new_line_keeps_the_marks_written_before_the_refusal) {
  script_.write_capacity = 1;
  text_io::file_type f = output_on(inject::scripted_stream(script_, "w"));
  f->col = 4;
  EXPECT_FAILURE(text_io::new_line(f, 3), DEVICE_ERROR, "a-textio:1110");
  EXPECT_EQ(script_.written, "\n");
  EXPECT_EQ(f->line, 2);
  EXPECT_EQ(f->col, 4);  // col is set only after the last mark
}

// Standard error's descriptor on `target` for the life of the object.
class stderr_on {
 public:
  explicit stderr_on(int target) : saved_(dup(2)) {
    EXPECT_GE(saved_, 0);
    EXPECT_EQ(dup2(target, 2), 2);
  }
  ~stderr_on() {
    EXPECT_EQ(dup2(saved_, 2), 2);
    ::close(saved_);
  }
  stderr_on(const stderr_on&) = delete;
  stderr_on& operator=(const stderr_on&) = delete;

 private:
  int saved_;
};

run::report_block block_of(const std::string& text) {
  run::report_block block{};
  run::to_stderr(block, text);
  return block;
}

const std::string report = checker_output::report(checker_output::name_error, "s-fileio:889");

TEST(report_write, the_block_holds_the_text_without_carriage_returns_and_no_more_than_its_room) {
  const run::report_block short_one = block_of("\r\na\rb\r");
  EXPECT_EQ(std::string(short_one.bytes.data(), short_one.length), "\nab");
  const run::report_block full = block_of(std::string(run::report_capacity + 10, 'x'));
  EXPECT_EQ(full.length, run::report_capacity);
  const run::report_block crowded = block_of(std::string(run::report_capacity - 1, 'x') + "\r\ryz");
  EXPECT_EQ(crowded.length, run::report_capacity);
  EXPECT_EQ(crowded.bytes.back(), 'y');
}

// One read of the pipe holds the whole report: it went in one request.
TEST(report_write, a_pipe_gets_the_report_in_one_request) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    const stderr_on redirected(ends[1]);
    run::write_to_stderr(block_of(report));
  }
  ::close(ends[1]);
  char buffer[512];
  const ssize_t got = read(ends[0], buffer, sizeof buffer);
  ::close(ends[0]);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), report);
}

// A device that refuses every request: the writing ends after the first.
TEST(report_write, a_full_device_ends_the_writing) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  std::FILE* stream = fdopen(dup(full), "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(platform::write_once(stream, report.data(), report.size()), 0U);
  std::fclose(stream);
  {
    const stderr_on redirected(full);
    run::write_to_stderr(block_of(report));  // returns: no request is made again and again
  }
  ::close(full);
}

// A file under a size limit of L bytes takes the first L of the report in a
// short write; the next request is refused and ends the writing.
TEST(report_write, a_file_size_limit_keeps_the_first_bytes) {
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{20}, report.size() - 1, report.size()}) {
    SCOPED_TRACE(limit);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const rlimit cap{static_cast<rlim_t>(limit), saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cap), 0);
    {
      const stderr_on redirected(fileno(file));
      run::write_to_stderr(block_of(report));
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::string kept(report.size() + 1, '\0');
    kept.resize(static_cast<std::size_t>(pread(fileno(file), kept.data(), kept.size(), 0)));
    EXPECT_EQ(kept, report.substr(0, limit));
    std::fclose(file);
  }
  std::signal(SIGXFSZ, previous_handler);
}

}  // namespace
