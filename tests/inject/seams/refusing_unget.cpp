// A push-back that can be told to refuse, for the failures no real stream
// gives: in process through refuse_unget_at, or in a test-only program with
// VX_TEST_REFUSE_UNGET=k, which refuses the k-th push-back of the run.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "tests/inject/seams/seams.h"

namespace {
long unget_countdown = 0;
bool environment_read = false;

void read_environment() {
  if (environment_read) return;
  environment_read = true;
  if (const char* k = std::getenv("VX_TEST_REFUSE_UNGET")) unget_countdown = std::atol(k);
}
}  // namespace

namespace test_seams {
void refuse_unget_at(long n) {
  environment_read = true;
  unget_countdown = n;
}
}  // namespace test_seams

namespace platform {

int unget_char(int ch, stream s) {
  read_environment();
  if (unget_countdown > 0 && --unget_countdown == 0) return EOF;
  return std::ungetc(ch, s);
}

}  // namespace platform
