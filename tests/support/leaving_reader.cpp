// The leaving reader: a pipe of one page, filled beforehand, copied with tee.
#include "tests/support/leaving_reader.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace test_support {

namespace {

void write_filler(int fd, std::size_t n) {
  const std::string filler(n, '#');
  if (n > 0 && ::write(fd, filler.data(), n) != static_cast<ssize_t>(n)) throw std::runtime_error("filler");
}

}  // namespace

leaving_reader::leaving_reader(int read_fd, int write_fd, std::size_t bytes) : read_fd_(read_fd) {
  // The smallest capacity the kernel allows is one page: a write that does
  // not fit into what is left of it waits for a reader to make room.
  const int capacity = fcntl(write_fd, F_SETPIPE_SZ, static_cast<int>(sysconf(_SC_PAGESIZE)));
  if (capacity < 0 || static_cast<std::size_t>(capacity) < bytes) throw std::runtime_error("pipe capacity");
  capacity_ = static_cast<std::size_t>(capacity);
  filler_ = capacity_ - bytes;
  write_filler(write_fd, filler_);
}

bool leaving_reader::full() const {
  int held = 0;
  return ioctl(read_fd_, FIONREAD, &held) == 0 && static_cast<std::size_t>(held) >= capacity_;
}

std::string leaving_reader::copy_and_leave() {
  int copy[2];
  if (pipe(copy) != 0) throw std::runtime_error("pipe failed");
  const ssize_t n = tee(read_fd_, copy[1], capacity_, SPLICE_F_NONBLOCK);
  ::close(copy[1]);
  ::close(read_fd_);
  std::string everything(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  const ssize_t got = n > 0 ? ::read(copy[0], everything.data(), everything.size()) : 0;
  ::close(copy[0]);
  if (n < 0 || got != n) throw std::runtime_error("tee failed");
  return strip_filler(everything);
}

std::string leaving_reader::strip_filler(const std::string& everything) const {
  return everything.size() < filler_ ? std::string() : everything.substr(filler_);
}

}  // namespace test_support
