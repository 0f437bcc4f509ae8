// The ends of a process on POSIX; alone here so a test can stay alive past them.
#include <unistd.h>

#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix/coverage.h"

namespace platform {

void exit_process(int status) { std::exit(status); }
void end_normally(int status) { std::exit(status); }
void end_at_once(int status) {
  write_coverage();
  _exit(status);  // GCOVR_EXCL_LINE unrecorded: runs after write_coverage has written the counters, so its own count is never among them
}

}  // namespace platform
