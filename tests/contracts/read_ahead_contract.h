// The read-ahead seam's contract, one for every C library (glibc, musl,
// MinGW's msvcrt): on every kind of stream a platform makes, what peek_ahead
// and consume_ahead give out, mixed with get_char, is what get_char alone
// gives, the stream's bytes in order, and a failed read shows where get_char
// alone shows it. Plain C++ on the C library, without GoogleTest or the C++
// library, so that a build with none to link (musl's) runs it as its own
// program; the GoogleTest drivers run the same contract in their tables.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace read_ahead_contract {

// The longest stream a case reads: past musl's buffer (1 KiB), the
// platform's (32 KiB) and a pipe's (64 KiB).
constexpr std::size_t most = 70000;
constexpr int end_of_reads = -1;
constexpr int read_failed = -2;
constexpr std::size_t never = static_cast<std::size_t>(-1);

// The bytes of a case: every value 0 .. 255 in turn, line marks among them.
inline unsigned char content[most];

inline void fill() {
  for (std::size_t i = 0; i < most; ++i) content[i] = static_cast<unsigned char>(i * 7 % 251);
}

// What a platform offers the contract: the kinds of stream it makes, each
// over the first n bytes of `content` (n up to the kind's longest); the bytes
// that a reader of that kind then gets (a text mode's work done); where its
// one failed read falls among them (never: none); and whether its read-ahead
// shows more than a byte of the stream's buffer.
struct platform_streams {
  std::size_t kinds;
  const char* const* names;
  platform::stream (*make)(std::size_t kind, std::size_t n);
  std::size_t (*longest)(std::size_t kind);
  std::size_t (*as_read)(std::size_t kind, std::size_t n, unsigned char* to);
  std::size_t (*failed_read_at)(std::size_t kind, std::size_t n);
  bool (*shows_buffer)(std::size_t kind);
};

// What a reader sees: the bytes, then read_failed where a read failed (and
// has_error said so) or end_of_reads, with the largest read-ahead shown.
struct seen {
  int values[most + 2];
  std::size_t count;
  std::size_t widest;
};

inline void note(seen& out, int value) {
  if (out.count < most + 2) out.values[out.count++] = value;
}

// One byte by get_char, noted, or else the end or the failed read noted;
// false at the end.
inline bool read_one(platform::stream s, seen& out) {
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
  std::clearerr(s);
  return true;
}

// Reads to the end by get_char alone.
inline void read_by_bytes(platform::stream s, seen& out) {
  while (read_one(s, out)) {
  }
}

// Reads to the end through the read-ahead, taking 1 .. 37 bytes of it in
// turn, and every fourth time one byte by get_char instead.
inline void read_through_ahead(platform::stream s, seen& out) {
  for (std::size_t step = 1;; ++step) {
    if (step % 4 == 0) {
      if (!read_one(s, out)) return;
      continue;
    }
    const platform::read_ahead ahead = platform::peek_ahead(s);
    if (ahead.count == 0) {
      // An empty read-ahead after a failed read leaves that read failed: it
      // is not retried behind the caller's back.
      if (platform::has_error(s)) {
        note(out, read_failed);
        std::clearerr(s);
        continue;
      }
      if (!read_one(s, out)) return;
      continue;
    }
    if (ahead.count > out.widest) out.widest = ahead.count;
    const std::size_t take = step % 37 < ahead.count ? step % 37 + 1 : ahead.count;
    for (std::size_t i = 0; i < take; ++i) note(out, ahead.first[i]);
    platform::consume_ahead(s, take);
  }
}

inline bool same(const seen& a, const seen& b) {
  return a.count == b.count && std::memcmp(a.values, b.values, a.count * sizeof a.values[0]) == 0;
}

// The bytes as the kind reads them, the failed read where it falls, then the end.
inline bool as_made(const platform_streams& p, const seen& a, std::size_t kind, std::size_t n) {
  static unsigned char expected[most];
  const std::size_t length = p.as_read(kind, n, expected);
  const std::size_t failure = p.failed_read_at(kind, n);
  std::size_t at = 0;
  for (std::size_t i = 0; i <= length; ++i) {
    if (i == failure && (at >= a.count || a.values[at++] != read_failed)) return false;
    if (i < length && (at >= a.count || a.values[at++] != expected[i])) return false;
  }
  return at + 1 == a.count && a.values[at] == end_of_reads;
}

inline seen by_bytes;
inline seen by_ahead;

// The case of `kind` over n bytes: nullptr when it holds, else what broke.
inline const char* broken_case(const platform_streams& p, std::size_t kind, std::size_t n) {
  by_bytes.count = by_ahead.count = by_ahead.widest = 0;
  platform::stream a = p.make(kind, n);
  if (a == nullptr) return "the stream cannot be made";
  read_by_bytes(a, by_bytes);
  platform::stream b = p.make(kind, n);
  if (b != nullptr) read_through_ahead(b, by_ahead);
  // Closed as the program closes its files, read-ahead buffer and all.
  const bool closed = platform::close_stream(a) == 0 && (b == nullptr || platform::close_stream(b) == 0);
  const bool shown = !p.shows_buffer(kind) || by_ahead.widest > 1 || n < 5;
  return b == nullptr                   ? "the second stream cannot be made"
         : !as_made(p, by_bytes, kind, n) ? "get_char alone reads other bytes than the stream's"
         : !same(by_bytes, by_ahead)      ? "the read-ahead gives other bytes or failures than get_char"
         : !shown                         ? "the read-ahead never shows more than one byte"
         : !closed                        ? "closing fails"
                                          : nullptr;
}

// Every kind of the platform at every length around the buffers' sizes;
// `broken` is told each case that does not hold. Gives the number of cases.
inline int run(const platform_streams& p, void (*broken)(const char* kind, std::size_t n, const char* fault)) {
  fill();
  const std::size_t lengths[] = {0, 1, 2, 5, 1023, 1024, 1025, 4096, 32767, 32768, 32769, 65536, 69999};
  int cases = 0;
  for (std::size_t kind = 0; kind < p.kinds; ++kind) {
    for (const std::size_t n : lengths) {
      if (n > p.longest(kind)) continue;
      ++cases;
      if (const char* fault = broken_case(p, kind, n)) broken(p.names[kind], n, fault);
    }
  }
  return cases;
}

}  // namespace read_ahead_contract
