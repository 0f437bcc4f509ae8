// The stack probe where the kernel refuses the direct copy between address
// spaces, as a container's system-call filter (EPERM) or qemu-user (ENOSYS)
// does: it must still tell readable memory from unreadable.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/platform.h"

namespace {

// The exit codes of the filtered child.
enum probe_outcome { all_right = 0, copy_not_refused, readable_seen_unreadable, null_seen_readable,
                     inaccessible_seen_readable, no_filter = 77 };

// From now on, process_vm_readv fails with `error` in this process.
bool refuse_direct_copy(int error) {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_process_vm_readv, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

char readable_byte = 1;

probe_outcome probe_with_the_copy_refused(int error) {
  if (!refuse_direct_copy(error)) return no_filter;
  char byte = 0;
  iovec local{&byte, 1};
  iovec remote{&readable_byte, 1};
  if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != -1 || errno != error) return copy_not_refused;
  if (!platform::probe_readable(&readable_byte)) return readable_seen_unreadable;
  if (platform::probe_readable(nullptr)) return null_seen_readable;
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page != MAP_FAILED && platform::probe_readable(page)) return inaccessible_seen_readable;
  return all_right;
}

// The probes run in a child, which alone carries the filter.
int in_a_child(int error) {
  const pid_t child = fork();
  if (child == 0) _exit(probe_with_the_copy_refused(error));
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(probe_readable, tells_readable_from_unreadable_where_the_direct_copy_is_refused) {
  for (const int error : {EPERM, ENOSYS}) {
    SCOPED_TRACE(error);
    const int outcome = in_a_child(error);
    // qemu-user takes no system-call filter; it refuses the copy itself,
    // and the fault table's probes there go through the fallback.
    if (outcome == no_filter) GTEST_SKIP() << "no system-call filter can be installed here";
    EXPECT_EQ(outcome, all_right) << "1: the copy was not refused, 2: a readable byte probed unreadable, "
                                     "3: address 0 probed readable, 4: an inaccessible page probed readable";
  }
}

}  // namespace
