// Writing to a POSIX stream; alone here so a test can make any write fail.
#include "platform/platform.h"

namespace platform {

int put_char(int ch, stream s) { return std::fputc(ch, s); }

bool write_block(const char* block, std::size_t length, stream s) {
  return std::fwrite(block, length, 1, s) == 1;
}

}  // namespace platform
