// The read-ahead contract (read_ahead_contract.h) as a program of its own, on
// the POSIX kinds of stream, for the read-ahead this build chose: run by
// ctest here and in the musl build, which has no C++ library to link for
// GoogleTest. Prints one line per broken case and ends with status 1 if any;
// 0 otherwise.
#include <cstdio>

#include "tests/contracts/posix_streams.h"
#include "tests/contracts/read_ahead_contract.h"

namespace {

int broken = 0;

void tell(const char* kind, std::size_t n, const char* fault) {
  std::printf("%s, %zu bytes: %s\n", kind, n, fault);
  ++broken;
}

}  // namespace

int main() {
  if (!posix_streams::begin()) return 2;
  const int cases = read_ahead_contract::run(posix_streams::streams(true), tell);
  posix_streams::end();
  std::printf("read-ahead contract: %d cases, %d broken\n", cases, broken);
  return broken == 0 ? 0 : 1;
}
