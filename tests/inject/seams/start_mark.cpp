// Marks the end of the C library's own start-up: with VX_TEST_START_MARK=path
// the first constructor of the program creates that file, so that a test can
// tell a run that began from a process that the C library could not start
// (under a tiny data-segment limit, its start-up allocations fail first).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor(101))) void mark_start() {
  const char* path = std::getenv("VX_TEST_START_MARK");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) ::close(fd);
}

}  // namespace
