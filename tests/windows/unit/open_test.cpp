// Opening by name on Windows: the existence test with its separator and drive
// rules tells NAME_ERROR from USE_ERROR, and the record keeps the full name.
#include <gtest/gtest.h>

#include <string>

#include "failures/exception_data.h"
#include "tests/support/expect_failure.h"
#include "tests/windows/unit/scratch_dir.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::exception_data;
using failures::NAME_ERROR;
using failures::USE_ERROR;
using text_io::file_mode;
using text_io::file_type;
using windows_test::scratch_dir;

struct refused_case {
  std::string name;
  const exception_data* kind;
  const char* message;
};

// None of these names opens as a stream. The name "exists" when _stat finds
// it after trailing separators are dropped (one character always stays) and
// a bare drive name has a backslash appended.
TEST(open, tells_an_existing_name_from_a_missing_one_after_separators_and_drive_names) {
  scratch_dir dir;
  dir.write("f.txt", "data\n");
  dir.make_directory("somedir");
  const std::string missing_drive = "Q:";
  const refused_case cases[] = {
      {"missing.txt", &NAME_ERROR, "s-fileio:889"},
      {"missing_dir\\", &NAME_ERROR, "s-fileio:889"},
      {"somedir", &USE_ERROR, "s-fileio:891"},
      {"somedir\\", &USE_ERROR, "s-fileio:891"},
      {"somedir/", &USE_ERROR, "s-fileio:891"},
      {"somedir\\/\\", &USE_ERROR, "s-fileio:891"},
      {"f.txt\\", &USE_ERROR, "s-fileio:891"},
      {"C:", &USE_ERROR, "s-fileio:891"},
      {"C:/", &USE_ERROR, "s-fileio:891"},
      {"C:\\\\", &USE_ERROR, "s-fileio:891"},
      {"\\", &USE_ERROR, "s-fileio:891"},
      {"/", &USE_ERROR, "s-fileio:891"},
      {missing_drive, &NAME_ERROR, "s-fileio:889"},
      {missing_drive + "\\", &NAME_ERROR, "s-fileio:889"},
      {std::string("f.txt\0x", 7), &NAME_ERROR, "s-fileio:889"},
  };
  for (const refused_case& c : cases) {
    file_type file = nullptr;
    EXPECT_FAILURE(text_io::open(file, file_mode::in_file, c.name, ""), *c.kind, c.message) << c.name;
    EXPECT_EQ(file, nullptr);
  }
}

TEST(open, fails_when_no_full_name_can_be_formed_within_259_characters) {
  scratch_dir dir;
  const std::size_t here = dir.name().size() + 1;
  for (const std::string& name : {std::string(platform::max_path_len - here, 'm'),
                                  std::string(platform::max_path_len, 'n'),
                                  std::string(platform::max_path_len + 1, 'n')}) {
    file_type file = nullptr;
    EXPECT_FAILURE(text_io::open(file, file_mode::in_file, name, ""), USE_ERROR, "s-fileio:798") << name.size();
  }
}

TEST(open, keeps_the_full_name_with_backslashes_and_the_regular_file_flag) {
  scratch_dir dir;
  dir.make_directory("sub");
  dir.write("sub\\f.txt", "data\n");
  file_type file = nullptr;
  text_io::open(file, file_mode::in_file, "sub/f.txt", "");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(file->name), dir.name() + "\\sub\\f.txt");
  EXPECT_TRUE(file->is_regular_file);
  text_io::close(file);

  text_io::open(file, file_mode::in_file, "NUL", "");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->is_regular_file);
  EXPECT_EQ(text_io::getc(file), text_io::eof_value);
  text_io::close(file);
}

}  // namespace
