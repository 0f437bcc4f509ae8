// A stream that fails to close: the file is still closed and released, then the failure is raised.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "failures/exception_data.h"
#include "tests/inject/inject_fixture.h"
#include "tests/support/expect_failure.h"
#include "tests/support/temp_dir.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::DEVICE_ERROR;
using text_io::file_mode;

bool is_listed(text_io::file_type file) {
  const auto files = inject::open_file_list();
  return std::find(files.begin(), files.end(), file) != files.end();
}

class failed_close : public inject::inject_test {
 protected:
  // A real file of its own for each record: two opens of one name are refused.
  std::filesystem::path new_path() { return dir_.write("f" + std::to_string(++files_) + ".txt", "ab\n"); }
  // An opened file whose stream is now a scripted one that fails to close.
  text_io::file_type failing_file(inject::stream_script& script) {
    script.close_fails = true;
    std::FILE* stream = inject::scripted_stream(script, "r");
    EXPECT_NE(stream, nullptr);
    return inject::opened_with_stream(new_path(), stream, file_mode::in_file);
  }
  test_support::temp_dir dir_;
  int files_ = 0;
};

TEST_F(failed_close, close_releases_the_file_and_then_fails) {
  inject::stream_script script;
  text_io::file_type f = failing_file(script);
  const text_io::file_type record = f;
  EXPECT_FAILURE(text_io::close(f), DEVICE_ERROR, "s-fileio:271");
  EXPECT_EQ(f, nullptr);
  EXPECT_FALSE(is_listed(record));
  EXPECT_EQ(script.close_calls, 1);
  expect_nothing_left_behind();
}

// A real close that fails: the line mark that ends an output file stays in the
// stream's buffer, and the full device refuses it when the stream is closed.
TEST_F(failed_close, close_of_an_output_file_on_a_full_device) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  text_io::file_type f = inject::opened_with_stream(new_path(), full, file_mode::out_file);
  EXPECT_FAILURE(text_io::close(f), DEVICE_ERROR, "s-fileio:271");
  EXPECT_EQ(f, nullptr);
  expect_nothing_left_behind();
}

TEST_F(failed_close, close_open_files_closes_every_file_and_raises_the_failure) {
  ASSERT_TRUE(inject::open_file_list().empty());
  inject::stream_script first;
  inject::stream_script second;
  failing_file(first);
  failing_file(second);
  EXPECT_FAILURE(text_io::close_open_files(), DEVICE_ERROR, "s-fileio:271");
  EXPECT_EQ(first.close_calls, 1);
  EXPECT_EQ(second.close_calls, 1);
  expect_nothing_left_behind();
}

// The front file fails in its line termination, the next one in its close:
// the next one is closed all the same, and the front file's failure is raised.
// A failed line termination ends that close before its stream is touched, so
// the front file stays open and listed; a later close that succeeds ends it.
TEST_F(failed_close, close_open_files_raises_the_first_failure) {
  ASSERT_TRUE(inject::open_file_list().empty());
  inject::stream_script closing;
  failing_file(closing);
  inject::stream_script writing;  // takes no byte
  text_io::file_type front =
      inject::opened_with_stream(new_path(), inject::scripted_stream(writing, "w", true), file_mode::out_file);
  front->col = 2;  // a line has been begun, so line termination writes a line mark
  EXPECT_FAILURE(text_io::close_open_files(), DEVICE_ERROR, "a-textio:1110");
  EXPECT_EQ(closing.close_calls, 1);
  EXPECT_EQ(inject::open_file_list(), std::vector<text_io::file_type>{front});
  EXPECT_EQ(writing.close_calls, 0);
  EXPECT_EQ(writing.written, "");
  writing.write_capacity = 16;
  text_io::close(front);
  EXPECT_EQ(writing.written, "\n");
  EXPECT_EQ(writing.close_calls, 1);
  expect_nothing_left_behind();
}

}  // namespace
