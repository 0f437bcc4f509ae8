// Read errors of a stream: each reader's device failure, with what it read before kept.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>

#include "failures/exception_data.h"
#include "tests/inject/inject_fixture.h"
#include "tests/support/expect_failure.h"
#include "tests/support/temp_dir.h"
#include "text_io/integer_field.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::DEVICE_ERROR;
using text_io::file_mode;

// A hand-built record around a stream that gives `input` and then fails.
class failing_reader : public inject::inject_test {
 protected:
  void start(std::string input, bool regular = true) {
    script_ = inject::stream_script{};
    script_.input = std::move(input);
    stream_ = inject::scripted_stream(script_, "r");
    ASSERT_NE(stream_, nullptr);
    inject::fill_record(record_, stream_, file_mode::in_file, regular);
  }
  void TearDown() override {
    if (stream_ != nullptr) {
      EXPECT_EQ(std::fclose(stream_), 0);
    }
    inject::inject_test::TearDown();
  }
  text_io::file_type file() { return &record_; }

  inject::stream_script script_;
  std::FILE* stream_ = nullptr;
  text_io::text_afcb record_{};
};

TEST_F(failing_reader, get_line_keeps_the_characters_stored_before_the_error) {
  start("abc");
  std::array<char, 10> buf{};
  EXPECT_FAILURE(text_io::get_line(file(), buf), DEVICE_ERROR, "a-textio:712");
  EXPECT_EQ(std::string(buf.data(), 3), "abc");
  EXPECT_EQ(record_.line, 1);  // the line was not finished, so not counted
  EXPECT_EQ(record_.col, 1);
  expect_nothing_left_behind();  // reading allocates nothing and chains nothing
}

TEST_F(failing_reader, get_line_error_at_the_first_read_is_not_the_end_of_the_file) {
  start("");
  std::array<char, 10> buf{};
  EXPECT_FAILURE(text_io::get_line(file(), buf), DEVICE_ERROR, "a-textio:712");
  EXPECT_EQ(record_.line, 1);
}

TEST_F(failing_reader, get_line_error_in_the_read_after_a_line_mark_of_a_regular_file) {
  start("ab\n");
  std::array<char, 10> buf{};
  EXPECT_FAILURE(text_io::get_line(file(), buf), DEVICE_ERROR, "a-textio:712");
  EXPECT_EQ(std::string(buf.data(), 2), "ab");
  EXPECT_EQ(record_.line, 2);  // the line mark was counted before the extra read
  EXPECT_EQ(record_.col, 1);
}

TEST_F(failing_reader, get_line_of_a_file_that_is_not_regular_makes_no_extra_read) {
  start("ab\n", false);
  std::array<char, 10> buf{};
  EXPECT_EQ(text_io::get_line(file(), buf), 2);
  EXPECT_EQ(record_.line, 2);
  EXPECT_FAILURE(text_io::get_line(file(), buf), DEVICE_ERROR, "a-textio:712");
}

TEST_F(failing_reader, get_counts_the_marks_passed_before_the_error) {
  for (const auto& [input, line] : {std::pair<const char*, int>{"", 1}, {"\n\n", 3}}) {
    SCOPED_TRACE(input);
    start(input);
    EXPECT_FAILURE(text_io::get(file()), DEVICE_ERROR, "a-textio:712");
    EXPECT_EQ(record_.line, line);
    EXPECT_EQ(std::fclose(stream_), 0);
    stream_ = nullptr;
  }
}

// The skip phase reads with get; from the first non-blank on, the loader reads
// the stream itself and has its own message.
TEST_F(failing_reader, integer_field_read_error_names_the_phase_that_read) {
  struct row {
    const char* input;
    const char* message;
  };
  const row rows[] = {
      {"", "a-textio:712"},       {"  \t", "a-textio:712"}, {"\n \f\n", "a-textio:712"},
      {"12", "a-tigeau:103"},     {" -", "a-tigeau:103"},   {"1_2", "a-tigeau:103"},
      {"16#F", "a-tigeau:103"},   {"16#", "a-tigeau:103"},  {"16#F#", "a-tigeau:103"},
      {"2E+", "a-tigeau:103"},    {"2e1", "a-tigeau:103"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.input);
    start(r.input);
    EXPECT_FAILURE(text_io::iio::get(file(), 0), DEVICE_ERROR, r.message);
    EXPECT_EQ(std::fclose(stream_), 0);
    stream_ = nullptr;
  }
  expect_nothing_left_behind();
}

TEST_F(failing_reader, getc_read_error_after_a_byte_pushed_back) {
  start("a");
  EXPECT_EQ(text_io::getc(file()), 'a');
  text_io::ungetc('a', file());
  EXPECT_EQ(text_io::getc(file()), 'a');
  EXPECT_FAILURE(text_io::getc(file()), DEVICE_ERROR, "a-textio:712");
}

// A real stream that fails its first read: a directory opened as a stream.
TEST_F(failing_reader, get_line_on_a_directory_stream) {
  test_support::temp_dir dir;
  stream_ = std::fopen(dir.path().c_str(), "r");
  ASSERT_NE(stream_, nullptr);
  inject::fill_record(record_, stream_, file_mode::in_file, false);
  std::array<char, 10> buf{};
  EXPECT_FAILURE(text_io::get_line(file(), buf), DEVICE_ERROR, "a-textio:712");
  EXPECT_FAILURE(text_io::getc(file()), DEVICE_ERROR, "a-textio:712");
}

}  // namespace
