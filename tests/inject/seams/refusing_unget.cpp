// A push-back that can be told to refuse, for the failures no real stream gives.
#include <cstdio>

#include "platform/platform.h"
#include "tests/inject/seams/seams.h"

namespace {
long unget_countdown = 0;
}  // namespace

namespace test_seams {
void refuse_unget_at(long n) { unget_countdown = n; }
}  // namespace test_seams

namespace platform {

int unget_char(int ch, stream s) {
  if (unget_countdown > 0 && --unget_countdown == 0) return EOF;
  return std::ungetc(ch, s);
}

}  // namespace platform
