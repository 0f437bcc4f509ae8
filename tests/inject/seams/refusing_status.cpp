// The opening of streams as the POSIX platform opens them, with a status
// query by stream that can be told to fail (refuse_status_queries): the
// query of a file just opened, which no real descriptor fails on demand.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "tests/inject/seams/seams.h"

namespace {
bool status_refused = false;
}  // namespace

namespace test_seams {
void refuse_status_queries(bool refused) { status_refused = refused; }
}  // namespace test_seams

namespace platform {

// As platform/posix/open_stream.cpp: a directory, or a descriptor whose
// status cannot be had there, is refused at once.
stream open_stream(const char* name, std::size_t length) {
  if (std::strlen(name) != length) return nullptr;
  stream s = std::fopen(name, "r");
  if (s == nullptr) return nullptr;
  struct stat status {};
  if (fstat(fileno(s), &status) != 0 || S_ISDIR(status.st_mode)) {
    static_cast<void>(std::fclose(s));  // opened for reading only: nothing to lose
    return nullptr;
  }
  size_read_ahead(s);
  return s;
}

// A refused query fails as a device error would, never as a missing descriptor.
std::optional<bool> is_regular_file(stream s) {
  struct stat status {};
  if (status_refused) {
    errno = EIO;
    return std::nullopt;
  }
  if (fstat(fileno(s), &status) == 0) return S_ISREG(status.st_mode);
  if (errno == EBADF) return false;
  return std::nullopt;
}

}  // namespace platform
