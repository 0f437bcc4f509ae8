// Streams whose read fails at a chosen byte: with VX_TEST_FAIL_READ_AT=k a
// file opened for reading is a cookie stream over the real file that gives
// bytes 1 .. k-1 and then a read error in place of byte k (at the end of a
// shorter file, the end). Every later read fails as well, unless
// VX_TEST_FAIL_READ_ONCE=1: then only that one read fails, and the next one
// gives byte k and the rest, as a device whose error passed would. With
// VX_TEST_READ_AS_PIPE=1 such a stream counts as a file that is not regular,
// read without look-ahead as a pipe is. Without the variables, files open as
// the real platform opens them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

struct failing_file {
  std::FILE* stream = nullptr;
  int fd = -1;
  long position = 0;  // bytes given so far
  bool failed = false;
};

// A run opens the descriptor once; a few places leave room for tests that open more.
std::array<failing_file, 8> files{};
long fail_at = 0;
bool fail_once = false;
bool as_pipe = false;
bool environment_read = false;

void read_environment() {
  if (environment_read) return;
  environment_read = true;
  if (const char* k = std::getenv("VX_TEST_FAIL_READ_AT")) fail_at = std::atol(k);
  if (const char* once = std::getenv("VX_TEST_FAIL_READ_ONCE")) fail_once = std::strcmp(once, "1") == 0;
  if (const char* pipe = std::getenv("VX_TEST_READ_AS_PIPE")) as_pipe = std::strcmp(pipe, "1") == 0;
}

ssize_t read_until_failure(void* cookie, char* buffer, std::size_t size) {
  auto& f = *static_cast<failing_file*>(cookie);
  const bool past_failure = f.failed && fail_once;
  const long left = fail_at - 1 - f.position;
  if (left <= 0 && !past_failure) {
    f.failed = true;
    errno = EIO;
    return -1;
  }
  const bool whole = past_failure || size < static_cast<std::size_t>(left);
  const std::size_t wanted = whole ? size : static_cast<std::size_t>(left);
  const ssize_t n = ::read(f.fd, buffer, wanted);
  if (n > 0) f.position += n;
  return n;
}

int close_file(void* cookie) {
  auto& f = *static_cast<failing_file*>(cookie);
  const int result = ::close(f.fd);
  f = failing_file{};
  return result;
}

failing_file* free_place() {
  for (failing_file& f : files) {
    if (f.stream == nullptr && f.fd < 0) return &f;
  }
  return nullptr;
}

platform::stream open_failing(const char* name) {
  failing_file* f = free_place();
  if (f == nullptr) std::abort();  // more files than a run opens: the test is wrong
  f->fd = ::open(name, O_RDONLY);
  if (f->fd < 0) return nullptr;
  struct stat status {};
  if (fstat(f->fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(f->fd);
    f->fd = -1;
    return nullptr;
  }
  f->stream = fopencookie(f, "r", {read_until_failure, nullptr, nullptr, close_file});
  if (f->stream == nullptr) {
    ::close(f->fd);
    f->fd = -1;
    return nullptr;
  }
  platform::size_read_ahead(f->stream);  // read in the chunks the real platform reads
  return f->stream;
}

const failing_file* made_here(platform::stream s) {
  for (const failing_file& f : files) {
    if (f.stream == s) return &f;
  }
  return nullptr;
}

}  // namespace

namespace platform {

stream open_stream(const char* name, std::size_t length) {
  read_environment();
  if (std::memchr(name, '\0', length) != nullptr) return nullptr;
  if (fail_at > 0) return open_failing(name);
  stream s = std::fopen(name, "r");
  if (s == nullptr) return nullptr;
  struct stat status {};
  if (fstat(fileno(s), &status) == 0 && S_ISDIR(status.st_mode)) {
    static_cast<void>(std::fclose(s));
    return nullptr;
  }
  platform::size_read_ahead(s);  // as the real platform does
  return s;
}

std::optional<bool> is_regular_file(stream s) {
  const failing_file* f = s == nullptr ? nullptr : made_here(s);
  struct stat status {};
  const int fd = f != nullptr ? f->fd : fileno(s);
  if (f != nullptr && as_pipe) return false;
  return fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace platform
