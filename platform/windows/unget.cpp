// One byte of push-back on an msvcrt stream; alone here so a test can replace it.
#include "platform/platform.h"

namespace platform {

int unget_char(int ch, stream s) { return std::ungetc(ch, s); }

}  // namespace platform
