// The kinds of stream a POSIX C library (glibc, musl) gives the read-ahead
// contract: a file as the platform opens it, unbuffered, with a byte pushed
// back; a pipe; custom streams (fopencookie) of short reads and of one read
// that fails. Plain C++ on the C library, as the contract is.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "tests/contracts/read_ahead_contract.h"

namespace posix_streams {

using read_ahead_contract::never;

// A custom stream over `bytes`: reads of at most `chunk` bytes; the read
// that would give byte `fail_at` fails once, and the next read goes on from
// there.
struct custom_source {
  const unsigned char* bytes;
  std::size_t length;
  std::size_t chunk;
  std::size_t fail_at;  // never: no read fails
  std::size_t position;
  bool failed;

  static ssize_t read(void* cookie, char* to, std::size_t size) {
    auto& s = *static_cast<custom_source*>(cookie);
    std::size_t n = s.length - s.position;
    if (n > size) n = size;
    if (n > s.chunk) n = s.chunk;
    if (s.fail_at != never && !s.failed) {
      if (s.position == s.fail_at) {
        s.failed = true;
        errno = EIO;
        return -1;
      }
      if (s.position < s.fail_at && n > s.fail_at - s.position) n = s.fail_at - s.position;
    }
    std::memcpy(to, s.bytes + s.position, n);
    s.position += n;
    return static_cast<ssize_t>(n);
  }
};

// A stream over `source`, its read-ahead sized as the platform sizes a
// descriptor's; nullptr when it cannot be made.
inline std::FILE* custom_stream(custom_source& source) {
  std::FILE* s = fopencookie(&source, "r", {custom_source::read, nullptr, nullptr, nullptr});
  if (s != nullptr) platform::size_read_ahead(s);
  return s;
}

// A pipe holding `bytes`, its writer gone: at most what a pipe takes before a
// reader comes.
inline std::FILE* piped(const unsigned char* bytes, std::size_t n) {
  int ends[2];
  if (pipe(ends) != 0) return nullptr;
  const bool written = write(ends[1], bytes, n) == static_cast<ssize_t>(n);
  if (close(ends[1]) != 0 || !written) {
    static_cast<void>(close(ends[0]));  // the case fails already; its descriptor goes
    return nullptr;
  }
  return fdopen(ends[0], "r");
}

enum kind : std::size_t {
  opened, unbuffered, pipe_kind, pushed_back, short_reads, failing_once, failing_at_buffer_end, short_reads_failing,
  kind_count
};
inline const char* const kind_names[kind_count] = {
    "file opened by the platform",     "unbuffered file", "pipe", "file with a byte pushed back",
    "custom stream of 5-byte reads",   "custom stream whose read fails once",
    "custom stream whose read fails once at a buffer's end", "custom stream of 5-byte reads, one failing"};

// The read-ahead of a descriptor's stream, where the platform sets one.
constexpr std::size_t buffer = 32 * 1024;

// Where the custom kinds' read fails, among n bytes.
inline std::size_t fail_point(std::size_t k, std::size_t n) {
  if (k == failing_once || k == short_reads_failing) return n / 2;
  if (k == failing_at_buffer_end) return n >= buffer ? buffer : never;
  return never;
}

// The scratch file of the file kinds, made by begin() and removed by end().
inline char file_name[] = "/tmp/vx_read_ahead_XXXXXX";
inline custom_source sources[2];
inline int made = 0;

inline bool begin() {
  const int fd = mkstemp(file_name);
  return fd >= 0 && close(fd) == 0;
}

inline void end() { static_cast<void>(unlink(file_name)); }  // a scratch file left in /tmp harms no case

inline std::FILE* make(std::size_t k, std::size_t n) {
  const unsigned char* bytes = read_ahead_contract::content;
  if (k >= short_reads) {
    custom_source& source = sources[made++ % 2];
    source = {bytes, n, k == short_reads || k == short_reads_failing ? std::size_t{5} : std::size_t{4096},
              fail_point(k, n), 0, false};
    if (k == failing_at_buffer_end) source.chunk = buffer;
    return custom_stream(source);
  }
  if (k == pipe_kind) return piped(bytes, n);
  const int fd = open(file_name, O_WRONLY | O_TRUNC);
  const bool push = k == pushed_back && n > 0;
  // Pushed back: the file holds 'x' in place of the first byte, which is
  // read, then the real first byte pushed back, outside the buffer's bytes.
  const std::size_t skipped = push ? 1 : 0;
  const bool written = fd >= 0 && (!push || write(fd, "x", 1) == 1) &&
                       write(fd, bytes + skipped, n - skipped) == static_cast<ssize_t>(n - skipped);
  if (fd >= 0 && close(fd) != 0) return nullptr;
  if (!written) return nullptr;
  if (k == opened) return platform::open_stream(file_name, std::strlen(file_name));
  std::FILE* s = std::fopen(file_name, "r");
  if (s == nullptr) return nullptr;
  const bool ready = (k != unbuffered || std::setvbuf(s, nullptr, _IONBF, 0) == 0) &&
                     (!push || (std::fgetc(s) == 'x' && std::ungetc(bytes[0], s) == bytes[0]));
  if (ready) return s;
  static_cast<void>(std::fclose(s));  // the case fails already: "cannot be made"
  return nullptr;
}

inline std::size_t longest(std::size_t k) { return k == pipe_kind ? 65536 : read_ahead_contract::most; }

inline std::size_t as_read(std::size_t, std::size_t n, unsigned char* to) {
  std::memcpy(to, read_ahead_contract::content, n);
  return n;
}

// The streams of a build whose read-ahead shows the stream's buffer
// (`shown`), or of the byte-by-byte one.
inline bool shows_buffer(std::size_t k) { return k != unbuffered; }
inline bool shows_none(std::size_t) { return false; }

inline read_ahead_contract::platform_streams streams(bool shown) {
  return {kind_count, kind_names, make, longest, as_read, fail_point, shown ? shows_buffer : shows_none};
}

}  // namespace posix_streams
