// The read-ahead of a musl stream, seen through the calls that musl documents
// for it in <stdio_ext.h> (__freadahead, __freadptr, __freadptrinc).
#include <stdio_ext.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "stream_buffers.h"

namespace platform {

namespace {

// As on glibc: few reads for a long run of marks, and pages few enough to
// stay within the memory a run is allowed above a plain C program. musl's own
// buffer of a stream opened by name is 1 KiB.
constexpr std::size_t read_ahead_size = 32 * 1024;

}  // namespace

read_ahead peek_ahead(stream s) {
  std::size_t count = 0;
  const char* first = __freadptr(s, &count);
  if (first == nullptr || count == 0) {
    // The one read get_char would make. Its byte goes back in front of the
    // bytes it came with: just read from the buffer (or, unbuffered, into
    // the room musl keeps below it for push-back), it always has its place
    // there, so this push-back cannot be refused.
    const int c = getc_unlocked(s);
    if (c == EOF || std::ungetc(c, s) == EOF) return {nullptr, 0};
    first = __freadptr(s, &count);
    if (first == nullptr) return {nullptr, 0};
  }
  return {reinterpret_cast<const unsigned char*>(first), count};
}

void consume_ahead(stream s, std::size_t n) { __freadptrinc(s, n); }

// musl takes a buffer of the caller's by setvbuf before the first read, and
// never frees it: the block is kept beside the stream and freed once the
// stream is closed (stream_buffers.h). Where it cannot be kept, the stream
// reads with its own. A regular file that musl's own buffer holds whole
// (a descriptor as most are) keeps that one: a larger one would cost a run
// more than its reading.
void size_read_ahead(stream s) {
  struct stat status;  // the query's to fill
  if (fstat(fileno(s), &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= BUFSIZ) return;
  char* buffer = static_cast<char*>(std::malloc(read_ahead_size));
  if (buffer == nullptr) return;
  if (!keep_stream_buffer(s, buffer) || std::setvbuf(s, buffer, _IOFBF, read_ahead_size) != 0) {
    forget_stream_buffer(s);
    std::free(buffer);
  }
}

}  // namespace platform
