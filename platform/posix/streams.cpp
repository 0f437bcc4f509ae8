// Streams on POSIX: the C library's buffered streams, which have no text mode.
#include "platform/platform.h"

namespace platform {

stream standard_input() { return stdin; }
stream standard_output() { return stdout; }
stream standard_error() { return stderr; }

bool has_error(stream s) { return std::ferror(s) != 0; }

int close_stream(stream s) { return std::fclose(s); }

void make_unbuffered(stream s) {
  // setvbuf fails only for an unknown mode; _IONBF is always known.
  static_cast<void>(std::setvbuf(s, nullptr, _IONBF, 0));
}

}  // namespace platform
