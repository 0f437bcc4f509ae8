// Opening a file whose status query fails once it is open: the kind of file
// is not guessed, the open fails and leaves nothing behind, and a stream
// taken over from another file stays that file's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failures/exception_data.h"
#include "tests/inject/seams/seams.h"
#include "tests/support/expect_failure.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/text_file_fixture.h"
#include "text_io/text_io.h"

namespace {

using failures::USE_ERROR;
using test_support::temp_dir;
using text_file_test::open_descriptor_count;
using text_file_test::open_file_list;
using text_io::file_mode;
using text_io::file_type;

// The query refused for the life of one open.
class refused_status {
 public:
  refused_status() { test_seams::refuse_status_queries(true); }
  ~refused_status() { test_seams::refuse_status_queries(false); }
  refused_status(const refused_status&) = delete;
  refused_status& operator=(const refused_status&) = delete;
};

TEST(open_status, a_failed_query_fails_the_open_and_closes_the_stream_it_opened) {
  const temp_dir dir;
  const std::string name = dir.write("f.txt", "data\n").string();
  const std::vector<file_type> files_before = open_file_list();
  const long descriptors_before = open_descriptor_count();
  file_type file = nullptr;
  {
    const refused_status refused;
    EXPECT_FAILURE(text_io::open(file, file_mode::in_file, name, ""), USE_ERROR, "s-fileio:891");
  }
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(open_file_list(), files_before);
  EXPECT_EQ(open_descriptor_count(), descriptors_before);
  // The same open, the query answered: a regular file.
  text_io::open(file, file_mode::in_file, name, "");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->is_regular_file);
  text_io::close(file);
  EXPECT_EQ(open_descriptor_count(), descriptors_before);
}

TEST(open_status, a_failed_query_leaves_a_taken_over_stream_open_for_its_owner) {
  const temp_dir dir;
  const std::string name = dir.write("f.txt", "L1\nL2\n").string();
  const long descriptors_before = open_descriptor_count();
  file_type owner = nullptr;
  text_io::open(owner, file_mode::in_file, name, "shared=yes");
  ASSERT_NE(owner, nullptr);
  const std::vector<file_type> files_with_owner = open_file_list();
  file_type second = nullptr;
  {
    const refused_status refused;
    EXPECT_FAILURE(text_io::open(second, file_mode::in_file, name, "shared=yes"), USE_ERROR, "s-fileio:891");
  }
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(open_file_list(), files_with_owner);
  EXPECT_EQ(open_descriptor_count(), descriptors_before + 1);
  std::string buffer(8, ' ');
  ASSERT_EQ(text_io::get_line(owner, buffer, 1), 2);
  EXPECT_EQ(buffer.substr(0, 2), "L1");
  text_io::close(owner);
  EXPECT_EQ(open_descriptor_count(), descriptors_before);
}

}  // namespace
