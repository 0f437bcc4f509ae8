// The read-ahead seam's contract as a program of its own, without GoogleTest
// or the C++ library, so that a build with no C++ library to link (musl's)
// checks its seam too: on every kind of stream, what peek_ahead and
// consume_ahead give out, mixed with get_char, is the stream's bytes in
// order, and a failed read shows where get_char alone would show it. Prints
// one line per broken case and ends with status 1 if any; 0 otherwise.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

enum class kind { opened, unbuffered, pipe, pushed_back, short_reads, failing_once };
const char* const kind_names[] = {"file opened by the platform", "unbuffered file", "pipe",
                                  "file with a byte pushed back", "custom stream of 5-byte reads",
                                  "custom stream whose read fails once"};

constexpr std::size_t most = 70000;
constexpr int end_of_reads = -1;
constexpr int read_failed = -2;

unsigned char content[most];

// The bytes of a case: every value 0 .. 255 in turn, line marks among them.
void fill(std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) content[i] = static_cast<unsigned char>(i * 7 % 251);
}

struct custom_source {
  std::size_t length;
  std::size_t chunk;
  std::size_t fail_at;  // most: never
  std::size_t position;
  bool failed;
};

ssize_t custom_read(void* cookie, char* to, std::size_t size) {
  auto& s = *static_cast<custom_source*>(cookie);
  if (!s.failed && s.position == s.fail_at) {
    s.failed = true;
    errno = EIO;
    return -1;
  }
  std::size_t n = s.length - s.position;
  if (n > size) n = size;
  if (n > s.chunk) n = s.chunk;
  if (!s.failed && s.position < s.fail_at && n > s.fail_at - s.position) n = s.fail_at - s.position;
  std::memcpy(to, content + s.position, n);
  s.position += n;
  return static_cast<ssize_t>(n);
}

char file_name[] = "/tmp/vx_read_ahead_XXXXXX";

std::FILE* make(kind k, std::size_t n, custom_source& source) {
  if (k == kind::short_reads || k == kind::failing_once) {
    source = {n, k == kind::short_reads ? std::size_t{5} : std::size_t{4096}, k == kind::failing_once ? n / 2 : most, 0, false};
    std::FILE* s = fopencookie(&source, "r", {custom_read, nullptr, nullptr, nullptr});
    if (s != nullptr) platform::size_read_ahead(s);
    return s;
  }
  if (k == kind::pipe) {
    int ends[2];
    if (pipe(ends) != 0 || write(ends[1], content, n) != static_cast<ssize_t>(n) || close(ends[1]) != 0) return nullptr;
    return fdopen(ends[0], "r");
  }
  const int fd = open(file_name, O_WRONLY | O_TRUNC);
  const bool pushed_back = k == kind::pushed_back && n > 0;
  // Pushed back: the file holds 'x' in place of the first byte, which is read,
  // then the real first byte pushed back, outside the buffer's bytes.
  const unsigned char first = n > 0 ? content[0] : 0;
  if (pushed_back) content[0] = 'x';
  const bool written = fd >= 0 && write(fd, content, n) == static_cast<ssize_t>(n) && close(fd) == 0;
  if (pushed_back) content[0] = first;
  if (!written) return nullptr;
  if (k == kind::opened) return platform::open_stream(file_name, std::strlen(file_name));
  std::FILE* s = std::fopen(file_name, "r");
  if (s == nullptr) return nullptr;
  if (k == kind::unbuffered && std::setvbuf(s, nullptr, _IONBF, 0) != 0) return nullptr;
  if (pushed_back && (std::fgetc(s) != 'x' || std::ungetc(first, s) != first)) return nullptr;
  return s;
}

// What a reader sees: the bytes, then read_failed where a read failed (and
// has_error said so) or end_of_reads, with the largest read-ahead shown.
struct seen {
  int values[most + 2];
  std::size_t count;
  std::size_t widest;
};

void note(seen& out, int value) {
  if (out.count < most + 2) out.values[out.count++] = value;
}

// One byte by get_char, noted, or else the end or the failed read noted;
// false at the end.
bool read_one(std::FILE* s, seen& out) {
  const int c = platform::get_char(s);
  if (c >= 0) {
    note(out, c);
    return true;
  }
  if (!platform::has_error(s)) {
    note(out, end_of_reads);
    return false;
  }
  note(out, read_failed);
  clearerr(s);
  return true;
}

// Reads to the end by get_char alone.
void read_by_bytes(std::FILE* s, seen& out) {
  while (read_one(s, out)) {
  }
}

// Reads to the end through the read-ahead, taking 1, 2, 3 ... bytes of it
// in turn, and every fourth time one byte by get_char instead.
void read_ahead(std::FILE* s, seen& out) {
  for (std::size_t step = 1;; ++step) {
    if (step % 4 == 0) {
      if (!read_one(s, out)) return;
      continue;
    }
    const platform::read_ahead ahead = platform::peek_ahead(s);
    if (ahead.count == 0) {
      if (!platform::has_error(s)) return note(out, end_of_reads);
      note(out, read_failed);
      clearerr(s);
      continue;
    }
    if (ahead.count > out.widest) out.widest = ahead.count;
    const std::size_t take = step % 37 < ahead.count ? step % 37 + 1 : ahead.count;
    for (std::size_t i = 0; i < take && i < ahead.count; ++i) note(out, ahead.first[i]);
    platform::consume_ahead(s, take < ahead.count ? take : ahead.count);
  }
}

seen by_bytes;
seen by_ahead;

bool same(const seen& a, const seen& b) {
  return a.count == b.count && std::memcmp(a.values, b.values, a.count * sizeof a.values[0]) == 0;
}

// The bytes in order, the failed read where the case puts one, then the end.
bool as_made(const seen& a, kind k, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (k == kind::failing_once && i == n / 2 && (at >= a.count || a.values[at++] != read_failed)) return false;
    if (at >= a.count || a.values[at++] != content[i]) return false;
  }
  if (k == kind::failing_once && n == 0 && (at >= a.count || a.values[at++] != read_failed)) return false;
  return at + 1 == a.count && a.values[at] == end_of_reads;
}

int broken = 0;

void check(kind k, std::size_t n) {
  custom_source first_source{};
  custom_source second_source{};
  by_bytes.count = by_ahead.count = by_ahead.widest = 0;
  std::FILE* a = make(k, n, first_source);
  if (a == nullptr) {
    std::printf("%s, %zu bytes: the stream cannot be made\n", kind_names[static_cast<int>(k)], n);
    ++broken;
    return;
  }
  read_by_bytes(a, by_bytes);
  std::FILE* b = make(k, n, second_source);
  if (b != nullptr) read_ahead(b, by_ahead);
  const bool shown = k == kind::unbuffered || n < 5 || by_ahead.widest > 1;
  const char* fault = b == nullptr                 ? "the second stream cannot be made"
                      : !as_made(by_bytes, k, n)   ? "get_char alone reads other bytes than the stream's"
                      : !same(by_bytes, by_ahead)  ? "the read-ahead gives other bytes or failures than get_char"
                      : !shown                     ? "the read-ahead never shows more than one byte"
                                                   : nullptr;
  if (fault != nullptr) {
    std::printf("%s, %zu bytes: %s\n", kind_names[static_cast<int>(k)], n, fault);
    ++broken;
  }
  // Closed as the program closes its files, read-ahead buffer and all.
  if (platform::close_stream(a) != 0 || (b != nullptr && platform::close_stream(b) != 0)) {
    std::printf("%s, %zu bytes: closing fails\n", kind_names[static_cast<int>(k)], n);
    ++broken;
  }
}

}  // namespace

int main() {
  const int fd = mkstemp(file_name);
  if (fd < 0 || close(fd) != 0) return 2;
  fill(most);
  // Around musl's own buffer (1 KiB), the platform's (32 KiB) and a pipe's (64 KiB).
  const std::size_t lengths[] = {0, 1, 2, 5, 1023, 1024, 1025, 4096, 32767, 32768, 32769, 65536, 69999};
  const kind kinds[] = {kind::opened, kind::unbuffered, kind::pipe, kind::pushed_back, kind::short_reads,
                        kind::failing_once};
  int cases = 0;
  for (const kind k : kinds) {
    for (const std::size_t n : lengths) {
      // A pipe holds what one write gives it before a reader comes.
      if (k == kind::pipe && n > 65536) continue;
      check(k, n);
      ++cases;
    }
  }
  unlink(file_name);
  std::printf("read-ahead contract: %d cases, %d broken\n", cases, broken);
  return broken == 0 ? 0 : 1;
}
