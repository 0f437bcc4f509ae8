// File names on Windows: separators, the status query by name, and the full
// name that msvcrt's _fullpath forms within 259 characters.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/platform.h"
#include "tests/windows/unit/scratch_dir.h"

namespace {

using windows_test::scratch_dir;

TEST(path_separator, is_a_backslash_or_a_slash) {
  EXPECT_TRUE(platform::has_drive_names);
  for (const char c : {'\\', '/'}) EXPECT_TRUE(platform::is_path_separator(c)) << c;
  for (const char c : {':', 'a', '.', ' ', '\0', '\xff'}) EXPECT_FALSE(platform::is_path_separator(c)) << int{c};
}

// The full name, or "" where _fullpath forms none.
std::string full_path_of(const std::string& name) {
  std::array<char, platform::max_path_len + 1> buffer{};
  const std::size_t length = platform::full_path(buffer.data(), name.data(), name.size());
  EXPECT_EQ(length, std::string(buffer.data()).size());
  return {buffer.data(), length};
}

struct full_path_case {
  std::string name;
  std::string full;  // after the current directory and a backslash; "" for none
};

TEST(full_path, joins_a_relative_name_to_the_current_directory_with_backslashes_only) {
  scratch_dir dir;
  const std::string here = dir.name() + "\\";
  const full_path_case cases[] = {
      {"VX_H308D2E1.txt", here + "VX_H308D2E1.txt"},
      {"sub/f.txt", here + "sub\\f.txt"},
      {"sub\\f.txt", here + "sub\\f.txt"},
      {"./x/../y.txt", here + "y.txt"},
      {"a//b", here + "a\\b"},
      // No file need exist, and the name is not looked at as a file.
      {"missing/and/deep.txt", here + "missing\\and\\deep.txt"},
  };
  for (const full_path_case& c : cases) EXPECT_EQ(full_path_of(c.name), c.full) << c.name;
}

TEST(full_path, keeps_the_drive_of_an_absolute_name_and_puts_one_before_a_rooted_one) {
  scratch_dir dir;
  const std::string drive = dir.name().substr(0, 2);
  EXPECT_EQ(full_path_of("C:/x/y.txt"), "C:\\x\\y.txt");
  EXPECT_EQ(full_path_of("C:\\"), "C:\\");
  EXPECT_EQ(full_path_of("\\abs\\rooted.txt"), drive + "\\abs\\rooted.txt");
}

TEST(full_path, is_none_when_it_would_take_259_characters_or_more) {
  scratch_dir dir;
  const std::size_t here = dir.name().size() + 1;
  // _fullpath's limit of 259 counts the NUL: 258 characters is the longest.
  const std::string longest(platform::max_path_len - 1 - here, 'm');
  EXPECT_EQ(full_path_of(longest), dir.name() + "\\" + longest);
  EXPECT_EQ(full_path_of(longest + "m"), "");
  EXPECT_EQ(full_path_of(std::string(platform::max_path_len, 'n')), "");
  EXPECT_EQ(full_path_of(std::string(platform::max_path_len + 1, 'n')), "");
}

TEST(full_path, reads_a_name_only_up_to_its_length) {
  scratch_dir dir;
  const std::string name = "f.txtGARBAGE";
  std::array<char, platform::max_path_len + 1> buffer{};
  const std::size_t length = platform::full_path(buffer.data(), name.data(), 5);
  EXPECT_EQ(std::string(buffer.data(), length), dir.name() + "\\f.txt");
}

struct exists_case {
  std::string name;
  bool exists;
};

// The bare query; the rules for trailing separators and drive names are the
// text layer's, tested through open.
TEST(name_exists, is_true_for_a_file_or_directory_as_msvcrt_stat_finds_it) {
  scratch_dir dir;
  dir.write("f.txt", "data\n");
  dir.make_directory("somedir");
  const exists_case cases[] = {
      {"f.txt", true},       {"somedir", true},     {".", true},         {"C:\\", true},
      {"C:/", true},         {"missing.txt", false}, {"", false},
      // msvcrt takes neither a trailing separator nor a bare drive name.
      {"somedir\\", false},  {"somedir/", false},   {"f.txt\\", false},  {"C:", false},
  };
  for (const exists_case& c : cases) EXPECT_EQ(platform::name_exists(c.name.c_str()), c.exists) << c.name;
}

}  // namespace
