// A named pipe fed by a child process, for runs that read their file from a pipe.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace test_support {

// Writes every byte to `fd`, again after a short write; false when refused.
bool write_all(int fd, std::string_view bytes);

// Makes a named pipe at `path`; throws when it cannot.
void make_fifo(const std::filesystem::path& path);

// A child process that opens a named pipe for writing and feeds it. The
// reader's open of the pipe waits for it, and its reads end when it closes.
class fifo_writer {
 public:
  fifo_writer(std::filesystem::path fifo, const std::function<bool(int)>& feed);
  // Feeds `bytes`, whole.
  fifo_writer(std::filesystem::path fifo, std::string_view bytes);
  fifo_writer(const fifo_writer&) = delete;
  fifo_writer& operator=(const fifo_writer&) = delete;
  ~fifo_writer() { finish(); }

  // Waits for the writer; true when it wrote everything. A writer still
  // waiting for a reader is let through and ends on a broken pipe.
  bool finish();

 private:
  std::filesystem::path fifo_;
  pid_t child_ = 0;
};

}  // namespace test_support
