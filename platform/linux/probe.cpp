// Reading a byte that may not be mapped, through the Linux kernel.
#include <sys/uio.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

// The kernel copies the byte for us, so an unreadable address fails the call
// instead of faulting again.
bool probe_readable(const void* address) {
  char byte = 0;
  iovec local{&byte, 1};
  iovec remote{const_cast<void*>(address), 1};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 1;
}

}  // namespace platform
