// The read-ahead of an msvcrt stream, seen in place through the FILE fields
// that the MinGW headers show. A text-mode stream's buffer already holds the
// bytes as the text mode makes them: CR LF read as LF, a Ctrl-Z as the end.
#include <cstdio>

#include "platform/platform.h"

namespace platform {

namespace {

// Large enough that a long run of marks costs few reads, small enough to keep
// the memory of a run near a plain C program's.
constexpr std::size_t read_ahead_size = 32 * 1024;

// Only a buffer the stream allocated itself is looked into: an unbuffered
// stream may hand out a byte that never was in its buffer.
bool shows_buffer(stream s) { return (s->_flag & _IOMYBUF) != 0 && (s->_flag & _IONBF) == 0; }

}  // namespace

read_ahead peek_ahead(stream s) {
  if (!shows_buffer(s)) return {nullptr, 0};
  if (s->_cnt <= 0) {
    // The one read get_char would make. Its byte is handed back by moving
    // the read position back over it, which cannot fail, unlike a push-back.
    if (std::fgetc(s) == EOF) return {nullptr, 0};
    --s->_ptr;
    ++s->_cnt;
  }
  const auto* first = reinterpret_cast<const unsigned char*>(s->_ptr);
  return {first, static_cast<std::size_t>(s->_cnt)};
}

void consume_ahead(stream s, std::size_t n) {
  s->_ptr += n;
  s->_cnt -= static_cast<int>(n);
}

// The stream allocates the buffer itself, uncleared, and frees it when closed.
void size_read_ahead(stream s) {
  // setvbuf fails only when the buffer cannot be had: the stream then takes
  // its own, smaller one at its first read.
  static_cast<void>(std::setvbuf(s, nullptr, _IOFBF, read_ahead_size));
}

}  // namespace platform
