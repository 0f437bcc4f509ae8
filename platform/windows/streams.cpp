// Streams on Windows: msvcrt's buffered streams, read in text mode.
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace platform {

stream standard_input() { return stdin; }
stream standard_output() { return stdout; }
stream standard_error() { return stderr; }

// Text mode: the stream reads CR LF as LF and ends the file at a Ctrl-Z. A
// directory is refused by msvcrt itself.
stream open_stream(const char* name, std::size_t length) {
  if (std::memchr(name, '\0', length) != nullptr) return nullptr;
  stream s = std::fopen(name, "rt");
  if (s != nullptr) size_read_ahead(s);
  return s;
}

bool has_error(stream s) { return std::ferror(s) != 0; }
int put_char(int ch, stream s) { return std::fputc(ch, s); }

bool write_block(const char* block, std::size_t length, stream s) {
  return std::fwrite(block, length, 1, s) == 1;
}

// One request of msvcrt's low-level write, which translates the line marks
// of a text-mode descriptor on its way.
std::size_t write_once(stream s, const char* bytes, std::size_t length) {
  const unsigned int request = length > 0x7fffffffU ? 0x7fffffffU : static_cast<unsigned int>(length);
  const int taken = _write(_fileno(s), bytes, request);
  return taken < 0 ? 0 : static_cast<std::size_t>(taken);
}

int close_stream(stream s) { return std::fclose(s); }

void make_unbuffered(stream s) {
  // setvbuf fails only for an unknown mode; _IONBF is always known.
  static_cast<void>(std::setvbuf(s, nullptr, _IONBF, 0));
}

// A stream without a descriptor (a standard stream of a process started
// without one) has _fileno -2, which _fstat refuses with EBADF: no regular
// file. Any other refusal leaves the kind unknown. msvcrt's _fstat64 in
// every build type, as for the query by name (names.cpp).
std::optional<bool> is_regular_file(stream s) {
  struct _stat64 status {};
  if (_fstat64(_fileno(s), &status) == 0) return (status.st_mode & _S_IFREG) != 0;
  if (errno == EBADF) return false;
  return std::nullopt;
}

}  // namespace platform
