// The named pipe's writer: a forked child that feeds it and ends.
#include "tests/support/fifo_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace test_support {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // After a short write of 4 bytes out of 10, the next turn offers the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void make_fifo(const std::filesystem::path& path) {
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error(std::string("mkfifo: ") + std::strerror(errno));
}

fifo_writer::fifo_writer(std::filesystem::path fifo, const std::function<bool(int)>& feed) : fifo_(std::move(fifo)) {
  child_ = fork();
  // The parent leaves here, also with -1 from a failed fork, which finish() reports as false.
  if (child_ != 0) return;
  const int fd = ::open(fifo_.c_str(), O_WRONLY);
  if (fd < 0) _exit(2);
  const bool fed = feed(fd);
  // _exit skips the exit handlers and stdio buffers inherited from the test process.
  _exit(fed && ::close(fd) == 0 ? 0 : 1);
}

fifo_writer::fifo_writer(std::filesystem::path fifo, std::string_view bytes)
    : fifo_writer(std::move(fifo), [bytes](int fd) { return write_all(fd, bytes); }) {}

bool fifo_writer::finish() {
  if (child_ <= 0) return false;
  // Must come before waitpid: a child still blocked in its open would never end. O_NONBLOCK keeps
  // this open from waiting for a writer.
  const int release = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  if (release >= 0) ::close(release);
  int status = 0;
  waitpid(child_, &status, 0);
  // A later call, such as the destructor's, then returns without waiting again.
  child_ = 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace test_support
