// The status query by stream as the POSIX platform makes it, told to fail on
// request (refuse_status_queries): the query of a file just opened, which no
// real descriptor fails on demand.
#include <sys/stat.h>

#include <cerrno>

#include "platform/platform.h"
#include "tests/inject/seams/seams.h"

namespace {
bool status_refused = false;
}  // namespace

namespace test_seams {
void refuse_status_queries(bool refused) { status_refused = refused; }
}  // namespace test_seams

namespace platform {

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
