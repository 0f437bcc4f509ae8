// Writes a stream does not take: device failures, with the line marks handed over counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "failures/exception_data.h"
#include "tests/inject/inject_fixture.h"
#include "tests/support/expect_failure.h"
#include "text_io/text_io.h"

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

}  // namespace
