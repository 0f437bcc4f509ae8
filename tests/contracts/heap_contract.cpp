// The platform heap's contract as a program of its own, without GoogleTest or
// the C++ library, so that the musl build checks its own heap too: every
// block is aligned as malloc aligns, holds at least the size asked, overlaps
// no other live block and keeps its bytes until released; freed blocks are
// given again; a request no memory can hold is refused with null; and under
// a data-segment limit the heap refuses new requests with null, never a
// signal, and still gives back what was released. Prints one line per broken
// case and ends with status 1 if any; 0 otherwise.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "tests/support/heap_replaced.h"

namespace {

int broken = 0;
int cases = 0;

void expect(bool holds, const char* what, std::size_t size) {
  ++cases;
  if (holds) return;
  ++broken;
  std::printf("heap, %zu bytes: %s\n", size, what);
}

// Sizes around each rounding step of the heaps, small to mapped one by one.
const std::size_t sizes[] = {1,    2,    15,   16,   17,   31,    32,    33,    100,   255,  256,
                             512,  528,  1000, 2021, 4080, 4095,  4096,  4097,  4112,  8000, 32768,
                             65520, 65536, 70000, 1 << 20};
constexpr std::size_t count = sizeof sizes / sizeof sizes[0];

unsigned char pattern(std::size_t block, std::size_t i) { return static_cast<unsigned char>(block * 31 + i * 7); }

struct live_block {
  unsigned char* bytes;
  std::size_t usable;
};

live_block blocks[count];

// Every empty slot given a block of its size, written through.
void fill_all() {
  for (std::size_t b = 0; b < count; ++b) {
    if (blocks[b].bytes != nullptr) continue;
    void* p = platform::allocate_block(sizes[b]);
    expect(p != nullptr, "refused with memory to spare", sizes[b]);
    if (p == nullptr) continue;
    blocks[b] = {static_cast<unsigned char*>(p), platform::usable_size(p)};
    expect(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t) == 0, "misaligned", sizes[b]);
    expect(blocks[b].usable >= sizes[b], "usable size below the size asked", sizes[b]);
    for (std::size_t i = 0; i < blocks[b].usable; ++i) blocks[b].bytes[i] = pattern(b, i);
  }
}

// Each block's bytes as its owner wrote them: no block overlaps another.
void check_all() {
  for (std::size_t b = 0; b < count; ++b) {
    if (blocks[b].bytes == nullptr) continue;
    bool kept = platform::usable_size(blocks[b].bytes) == blocks[b].usable;
    for (std::size_t i = 0; kept && i < blocks[b].usable; ++i) kept = blocks[b].bytes[i] == pattern(b, i);
    expect(kept, "bytes or usable size changed by another block's writes", sizes[b]);
  }
}

// Every other block released and taken again, twice, then all released.
void churn() {
  for (int round = 0; round < 2; ++round) {
    for (std::size_t b = static_cast<std::size_t>(round); b < count; b += 2) {
      platform::free_block(blocks[b].bytes);
      blocks[b] = {nullptr, 0};
    }
    check_all();
    fill_all();
    check_all();
  }
  for (live_block& b : blocks) {
    platform::free_block(b.bytes);
    b = {nullptr, 0};
  }
  platform::free_block(nullptr);  // as free(nullptr): nothing
}

void impossible_requests() {
  static const std::size_t too_large[] = {SIZE_MAX, SIZE_MAX - 15, SIZE_MAX / 2 + 1};
  for (const std::size_t size : too_large) {
    void* p = platform::allocate_block(size);
    expect(p == nullptr, "a request no memory can hold was granted", size);
    platform::free_block(p);
  }
}

// In a child: no new data pages may be had; large and small requests are
// refused once the pages already held are used up, and a block released can
// be had again.
[[noreturn]] void exhaust_in_child() {
  void* kept = platform::allocate_block(100);
  const rlimit none{0, 0};
  if (kept == nullptr || setrlimit(RLIMIT_DATA, &none) != 0) _exit(3);
  // What the pages already held can give is granted; past that, null. A
  // heap that went on granting gigabytes under no limit at all is broken.
  bool refused = false;
  for (int i = 0; i < 4096 && !refused; ++i) refused = platform::allocate_block(1 << 20) == nullptr;
  if (!refused) _exit(4);
  refused = false;
  for (int i = 0; i < 1 << 20 && !refused; ++i) refused = platform::allocate_block(100) == nullptr;
  if (!refused) _exit(5);
  platform::free_block(kept);
  if (platform::allocate_block(100) == nullptr) _exit(6);
  _exit(0);
}

void exhaustion() {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) exhaust_in_child();
  int status = 0;
  const bool waited = child > 0 && waitpid(child, &status, 0) == child;
  expect(waited && WIFEXITED(status), "the child did not end by itself (a signal: the heap faulted)", 100);
  static const char* const what[] = {"", "", "", "the limit could not be set", "large blocks granted past the limit",
                                     "no request refused past the limit", "a released block not given again"};
  const int code = waited && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  expect(code == 0, code > 2 && code < 7 ? what[code] : "unexpected status", 100);
  // Every child ended and reaped: none is left.
  expect(waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD, "a child process is left", 0);
}

#ifdef VX_HEAP_REPLACED
constexpr bool heap_replaced = true;
#else
constexpr bool heap_replaced = false;
#endif

}  // namespace

// With --no-data-limit (a run under a user-mode emulator, which keeps the
// data-segment limit to itself) the limit is not tried, and a line says so.
int main(int argc, char** argv) {
  fill_all();
  check_all();
  churn();
  if (heap_replaced) {
    // The sanitizer's run-time ends the process on a request past its maximum.
    std::printf("heap contract: requests no memory can hold and the data-segment limit not tried, a sanitizer's "
                "run-time stands in for the heap\n");
  } else if (argc > 1 && std::strcmp(argv[1], "--no-data-limit") == 0) {
    impossible_requests();
    std::printf("heap contract: the data-segment limit not tried, the emulator does not apply it\n");
  } else {
    impossible_requests();
    exhaustion();
  }
  std::printf("heap contract: %d cases, %d broken\n", cases, broken);
  return broken == 0 ? 0 : 1;
}
