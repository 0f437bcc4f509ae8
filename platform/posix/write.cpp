// Writing to a POSIX stream; alone here so a test can make any write fail.
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace platform {

int put_char(int ch, stream s) { return std::fputc(ch, s); }

bool write_block(const char* block, std::size_t length, stream s) {
  return std::fwrite(block, length, 1, s) == 1;
}

std::size_t write_once(stream s, const char* bytes, std::size_t length) {
  for (;;) {
    const ssize_t taken = write(fileno(s), bytes, length);
    if (taken >= 0) return static_cast<std::size_t>(taken);
    // A signal that came before any byte was taken leaves the request to make again.
    if (errno != EINTR) return 0;
  }
}

std::size_t write_to_error_descriptor(const char* bytes, std::size_t length) {
  for (;;) {
    const ssize_t taken = write(STDERR_FILENO, bytes, length);
    if (taken >= 0) return static_cast<std::size_t>(taken);
    if (errno != EINTR) return 0;
  }
}

}  // namespace platform
