// The read-ahead of a glibc stream, seen in place through its public FILE
// fields (the build checks that the C library has them).
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

namespace {

// Large enough that a long run of marks costs few reads, small enough that
// the pages it touches stay within the memory the run is allowed above a
// plain C program.
constexpr std::size_t read_ahead_size = 32 * 1024;

}  // namespace

read_ahead peek_ahead(stream s) {
  if (s->_IO_read_ptr >= s->_IO_read_end) {
    // The one read get_char would make. Its byte is handed back by moving the
    // read position back over it, which cannot fail, unlike a push-back.
    if (getc_unlocked(s) == EOF) return {nullptr, 0};
    --s->_IO_read_ptr;
  }
  const auto* first = reinterpret_cast<const unsigned char*>(s->_IO_read_ptr);
  return {first, static_cast<std::size_t>(s->_IO_read_end - s->_IO_read_ptr)};
}

void consume_ahead(stream s, std::size_t n) { s->_IO_read_ptr += n; }

// A stream that has not read yet has no buffer (glibc's opens give none);
// the first read would give it one of the file system's block size. This
// one is given the same way, as a heap block the stream owns and frees when
// it is closed; it is not cleared, since every byte of it is written by a
// read before it is looked at.
void size_read_ahead(stream s) {
  char* buffer = static_cast<char*>(std::malloc(read_ahead_size));
  if (buffer == nullptr) return;  // the stream then takes its own, smaller one
  s->_IO_buf_base = buffer;
  s->_IO_buf_end = buffer + read_ahead_size;
}

}  // namespace platform
