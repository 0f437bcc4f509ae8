// Writes of which the k-th fails on request: VX_TEST_FAIL_WRITE=k counts every
// write request of the run (line blocks and single characters, on every
// stream) and refuses the k-th without writing anything of it.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

long fail_at = 0;
long seen = 0;
bool environment_read = false;

// True for the request that is to fail.
bool refuse_this_one() {
  if (!environment_read) {
    environment_read = true;
    if (const char* k = std::getenv("VX_TEST_FAIL_WRITE")) fail_at = std::atol(k);
  }
  return ++seen == fail_at;
}

}  // namespace

namespace platform {

int put_char(int ch, stream s) { return refuse_this_one() ? EOF : std::fputc(ch, s); }

bool write_block(const char* block, std::size_t length, stream s) {
  if (refuse_this_one()) return false;
  return std::fwrite(block, length, 1, s) == 1;
}

}  // namespace platform
