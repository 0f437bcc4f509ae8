// A heap whose n-th allocation fails on request. In the test-only checker
// program the request comes from VX_TEST_FAIL_ALLOCATION (one failure) or
// VX_TEST_FAIL_ALLOCATIONS_FROM (that one and every later one); with
// VX_TEST_ALLOCATION_COUNT_FILE the number of allocation requests of the run
// is written to that file when the process ends by exit.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "tests/inject/seams/seams.h"

namespace {

long fail_at = 0;
bool fail_later = false;
long seen = 0;
long in_use = 0;
bool environment_read = false;

void read_environment() {
  if (environment_read) return;
  environment_read = true;
  if (const char* one = std::getenv("VX_TEST_FAIL_ALLOCATION")) fail_at = std::atol(one);
  if (const char* from = std::getenv("VX_TEST_FAIL_ALLOCATIONS_FROM")) {
    fail_at = std::atol(from);
    fail_later = true;
  }
}

// Written by the C library's exit processing, after the report.
struct count_at_exit {
  ~count_at_exit() {
    const char* path = std::getenv("VX_TEST_ALLOCATION_COUNT_FILE");
    if (path == nullptr) return;
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%ld", seen);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    static_cast<void>(::write(fd, digits, static_cast<std::size_t>(n)));
    ::close(fd);
  }
} written_at_exit;

}  // namespace

namespace test_seams {

void fail_allocation_at(long n, bool and_later) {
  environment_read = true;
  fail_at = n;
  fail_later = and_later;
  seen = 0;
}

long allocations_seen() { return seen; }
long blocks_in_use() { return in_use; }

}  // namespace test_seams

namespace platform {

void* allocate_block(std::size_t size) {
  read_environment();
  ++seen;
  if (fail_at > 0 && (seen == fail_at || (fail_later && seen > fail_at))) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) ++in_use;
  return block;
}

void free_block(void* block) {
  if (block != nullptr) --in_use;
  std::free(block);
}
std::size_t usable_size(void* block) { return malloc_usable_size(block); }

}  // namespace platform
