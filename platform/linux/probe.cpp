// Reading a byte that may not be mapped, through the Linux kernel.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace platform {

namespace {

// The kernel reads the byte into a fresh pipe: an unreadable address fails
// the write. Kept for where the direct copy is refused.
bool readable_through_pipe(const void* address) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  const bool readable = write(ends[1], address, 1) == 1;
  static_cast<void>(close(ends[0]));  // a fresh pipe's close has nothing to flush or lose
  static_cast<void>(close(ends[1]));
  return readable;
}

}  // namespace

// The kernel copies the byte for us, so an unreadable address fails the call
// instead of faulting again. The copy between address spaces may be refused
// as a whole (a container's system-call filter: EPERM; a kernel built
// without it, or qemu-user, which does not emulate it: ENOSYS); only EFAULT
// says that the byte is unreadable.
bool probe_readable(const void* address) {
  char byte = 0;
  iovec local{&byte, 1};
  iovec remote{const_cast<void*>(address), 1};
  if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 1) return true;
  if (errno == EFAULT) return false;
  return readable_through_pipe(address);
}

}  // namespace platform
