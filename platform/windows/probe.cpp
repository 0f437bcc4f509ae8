// Reading the byte above a faulting address on Windows.
#include "platform/platform.h"

namespace platform {

// A plain read. Should it fault, that fault is dispatched like the first one
// and reaches the handler of last resort, which finds the probe in progress;
// so the read returns only when the byte is readable.
bool probe_readable(const void* address) {
  static_cast<void>(*static_cast<const volatile char*>(address));
  return true;
}

}  // namespace platform
