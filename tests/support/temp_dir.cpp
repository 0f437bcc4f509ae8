// Temporary directories and whole-file reads for the tests.
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace test_support {

// Makes a uniquely named directory under the system's temporary path, writes and reads whole files
// byte for byte, and deletes the tree when its object dies. A throw in the constructor leaves no
// object, so the destructor never runs on an unset path_.
temp_dir::temp_dir() {
  const std::string base = (std::filesystem::temp_directory_path() / "vx_test_XXXXXX").string();
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
}

temp_dir::~temp_dir() {
  // Errors go into a code that is dropped, so cleanup cannot throw out of the destructor. Owner
  // rights come back first, since a directory that a test made read-only could not be emptied.
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path temp_dir::write(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace test_support
