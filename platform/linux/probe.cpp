// Reading a byte that may not be mapped, by letting the kernel copy it.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

// The byte is written into a pipe made for the purpose: the kernel copies it
// from our memory and, where it cannot be read, fails the call with EFAULT
// instead of faulting again. Only the calls that every sandbox leaves to a
// program that writes at all are used (no cross-process copy), and the pipe
// lives only as long as the probe: no descriptor is held through the run,
// and none whose number a closed standard stream would later be given.
bool probe_readable(const void* address) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  // Straight to the kernel: a sanitizer's interceptor of write would check
  // the byte itself and report the very access the kernel is asked to judge.
  const bool readable = syscall(SYS_write, ends[1], address, 1) == 1;
  // Closing a pipe end just made cannot fail in a way that matters here.
  static_cast<void>(close(ends[0]));
  static_cast<void>(close(ends[1]));
  return readable;
}

}  // namespace platform
