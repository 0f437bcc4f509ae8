// A fresh directory under the system's temporary directory, current while a
// test runs, removed with everything in it afterwards.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace windows_test {

class scratch_dir {
 public:
  scratch_dir() : previous_(std::filesystem::current_path()) {
    static int made = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vx_win_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++made));
    std::filesystem::create_directory(path_);
    std::filesystem::current_path(path_);
  }
  ~scratch_dir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  // The directory as msvcrt spells it: the current directory's own name.
  std::string name() const {
    char buffer[MAX_PATH + 1];
    return GetCurrentDirectoryA(sizeof buffer, buffer) == 0 ? std::string() : std::string(buffer);
  }

  // Writes `bytes` exactly to the file `file` in the directory.
  void write(const std::string& file, std::string_view bytes) const {
    std::ofstream out(path_ / file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  void make_directory(const std::string& directory) const { std::filesystem::create_directory(path_ / directory); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace windows_test
