// Writing to a POSIX stream; alone here so a test can make any write fail.
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

int put_char(int ch, stream s) { return std::fputc(ch, s); }

bool write_block(const char* block, std::size_t length, stream s) {
  return std::fwrite(block, length, 1, s) == 1;
}

// No handler of a signal runs while a write waits, so none interrupts it:
// the companion blocks the signals it catches outside its one wait, and the
// checker holds its fault signals over each write to the error descriptor.
std::size_t write_once(stream s, const char* bytes, std::size_t length) {
  const ssize_t taken = write(fileno(s), bytes, length);
  return taken >= 0 ? static_cast<std::size_t>(taken) : 0;
}

std::size_t write_to_error_descriptor(const char* bytes, std::size_t length) {
  const ssize_t taken = write(STDERR_FILENO, bytes, length);
  return taken >= 0 ? static_cast<std::size_t>(taken) : 0;
}

}  // namespace platform
