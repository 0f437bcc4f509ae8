// Streams on musl: the C library's buffered streams, which have no text mode;
// a stream's read-ahead buffer is freed after the stream is closed, since
// musl never frees a buffer that setvbuf gave it.
#include <cstdlib>

#include "platform/platform.h"
#include "stream_buffers.h"

namespace platform {

namespace {

// A run reads one named file at a time; a few more streams open at once
// still get a buffer of their own.
constexpr int buffer_slots = 4;

struct kept_buffer {
  stream owner;
  char* buffer;
};

// The C library's own state about its streams, kept beside it because musl
// gives no call to read a stream's buffer back.
kept_buffer kept[buffer_slots];

}  // namespace

bool keep_stream_buffer(stream s, char* buffer) {
  for (kept_buffer& k : kept) {
    if (k.owner == nullptr) {
      k = {s, buffer};
      return true;
    }
  }
  return false;
}

char* forget_stream_buffer(stream s) {
  for (kept_buffer& k : kept) {
    if (k.owner == s) {
      char* const buffer = k.buffer;
      k = {nullptr, nullptr};
      return buffer;
    }
  }
  return nullptr;
}

stream standard_input() { return stdin; }
stream standard_output() { return stdout; }
stream standard_error() { return stderr; }

bool has_error(stream s) { return std::ferror(s) != 0; }

// The stream no longer uses its buffer once fclose returns, whatever it gives.
int close_stream(stream s) {
  const int status = std::fclose(s);
  std::free(forget_stream_buffer(s));
  return status;
}

void make_unbuffered(stream s) {
  // setvbuf fails only for an unknown mode; _IONBF is always known.
  static_cast<void>(std::setvbuf(s, nullptr, _IONBF, 0));
}

}  // namespace platform
