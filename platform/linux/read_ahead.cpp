// The read-ahead of a glibc stream, seen in place: its public FILE fields.
#include <cstdio>

#include "platform/platform.h"

namespace platform {

read_ahead peek_ahead(stream s) {
  if (s->_IO_read_ptr >= s->_IO_read_end) {
    // Reading one byte fills the buffer; the byte is handed back by moving
    // the read position back over it, which cannot fail, unlike a push-back.
    if (getc_unlocked(s) == EOF) return {nullptr, 0};
    --s->_IO_read_ptr;
  }
  const auto* first = reinterpret_cast<const unsigned char*>(s->_IO_read_ptr);
  return {first, static_cast<std::size_t>(s->_IO_read_end - s->_IO_read_ptr)};
}

void consume_ahead(stream s, std::size_t n) { s->_IO_read_ptr += n; }

}  // namespace platform
