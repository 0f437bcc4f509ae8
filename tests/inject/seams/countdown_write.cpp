// Writes refused or cut short on request. VX_TEST_FAIL_WRITE=k counts every
// write request of the run (line blocks, single characters and single
// requests to the system, on every stream) and refuses the k-th without
// writing anything of it. For the single requests to the system alone,
// VX_TEST_WRITE_TAKES=n lets each take at most its first n bytes (a short
// write), and VX_TEST_WRITE_STOPS_AT=k lets them take bytes 1 .. k-1 of all
// they are offered together and refuses every request from byte k on.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

long fail_at = 0;
long seen = 0;
std::size_t most_per_request = 0;  // 0: no cut
std::size_t stops_at = 0;          // 0: never stops
std::size_t taken_so_far = 0;
bool environment_read = false;

std::size_t setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : static_cast<std::size_t>(std::atol(value));
}

void read_environment() {
  if (environment_read) return;
  environment_read = true;
  fail_at = static_cast<long>(setting("VX_TEST_FAIL_WRITE"));
  most_per_request = setting("VX_TEST_WRITE_TAKES");
  stops_at = setting("VX_TEST_WRITE_STOPS_AT");
}

// True for the request that is to fail.
bool refuse_this_one() {
  read_environment();
  return ++seen == fail_at;
}

// What a single request may take of `length` bytes offered.
std::size_t allowed(std::size_t length) {
  if (most_per_request != 0) length = std::min(length, most_per_request);
  if (stops_at == 0) return length;
  const std::size_t room = taken_so_far + 1 >= stops_at ? 0 : stops_at - 1 - taken_so_far;
  return std::min(length, room);
}

}  // namespace

namespace platform {

int put_char(int ch, stream s) { return refuse_this_one() ? EOF : std::fputc(ch, s); }

bool write_block(const char* block, std::size_t length, stream s) {
  if (refuse_this_one()) return false;
  return std::fwrite(block, length, 1, s) == 1;
}

std::size_t write_once(stream s, const char* bytes, std::size_t length) {
  if (refuse_this_one()) return 0;
  const std::size_t offered = allowed(length);
  if (offered == 0) return 0;
  for (;;) {
    const ssize_t taken = write(fileno(s), bytes, offered);
    if (taken >= 0) {
      taken_so_far += static_cast<std::size_t>(taken);
      return static_cast<std::size_t>(taken);
    }
    if (errno != EINTR) return 0;
  }
}

// The report's requests on standard error's descriptor count and fail as
// the other single requests do.
std::size_t write_to_error_descriptor(const char* bytes, std::size_t length) {
  return write_once(stderr, bytes, length);
}

}  // namespace platform
