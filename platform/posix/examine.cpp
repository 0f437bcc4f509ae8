// The look at a directory and its descriptor before a check: links by the
// protected_symlinks rule, the descriptor's type from fstatat, so that no
// FIFO or device is ever opened by the companion.
#include "platform/posix/examine.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include "platform/posix/safe_path.h"
#include "platform/posix/spawn_reason.h"

namespace platform {

const char descriptor_file_name[] = "VX_H308D2E1.txt";

namespace {

constexpr int directory_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Opening tells what the name is, as it always did.
start_outcome opened_or_why(int fd, int error) {
  if (fd >= 0) return refused(start_result::started, refusal::none, 0);
  if (out_of_resources(error)) return refused(start_result::busy, refusal::no_resources, error);
  const refusal reason = reason_of(error);
  const bool absent = reason == refusal::no_such_name || reason == refusal::not_a_directory;
  return refused(absent ? start_result::not_a_directory : start_result::cannot_enter, reason, error);
}

start_outcome open_plainly(const char* directory, int& fd) {
  fd = open(directory, directory_flags);
  return opened_or_why(fd, errno);
}

// A name without any link, in one call where the kernel has openat2; -1
// with ELOOP when it holds one, or when the call is not there.
int open_without_links(const char* directory) {
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
  open_how how{};
  how.flags = directory_flags;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, directory, &how, sizeof how);
  // Refused as unknown by the kernel or by a sandbox's filter: the walk does it.
  const int error = errno;
  if (fd >= 0 || (error != ENOSYS && error != EPERM && error != EINVAL && error != E2BIG)) return static_cast<int>(fd);
#else
  static_cast<void>(directory);
#endif
  errno = ELOOP;
  return -1;
}

// A name with links: each followed by the rule.
start_outcome open_by_rule(const char* directory, uid_t follower, int& fd) {
  const resolved r = resolve_by_rule(AT_FDCWD, directory, follower);
  if (r.unsafe) return refused(start_result::unsafe_link, refusal::none, 0);
  // Not found: the reason that opening it gives, as for any name.
  if (r.fd < 0) {
    const start_outcome plain = open_plainly(directory, fd);
    if (fd >= 0) close(fd);
    fd = -1;
    return plain.result == start_result::started ? opened_or_why(-1, r.error) : plain;
  }
  // A status that cannot be had leaves the mode 0: no directory either.
  struct stat facts {};
  static_cast<void>(fstat(r.fd, &facts));
  if (S_ISDIR(facts.st_mode)) {
    fd = r.fd;
    return refused(start_result::started, refusal::none, 0);
  }
  close(r.fd);
  return opened_or_why(-1, ENOTDIR);
}

file_kind kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return file_kind::fifo;
  if (S_ISCHR(mode)) return file_kind::character_device;
  if (S_ISBLK(mode)) return file_kind::block_device;
  if (S_ISSOCK(mode)) return file_kind::socket;
  return file_kind::none;
}

}  // namespace

start_outcome hold_directory(const char* directory, std::size_t length, const check_rules& rules, uid_t follower,
                             int& fd) {
  fd = -1;
  if (std::memchr(directory, '\0', length) != nullptr) return refused(start_result::not_a_directory, refusal::nul_in_name, 0);
  start_outcome held{};
  // A name past the system's limit is refused as the system refuses it.
  if (rules.any_file || length >= PATH_MAX) {
    held = open_plainly(directory, fd);
  } else {
    fd = open_without_links(directory);
    held = fd >= 0 || errno != ELOOP ? opened_or_why(fd, errno) : open_by_rule(directory, follower, fd);
  }
  if (held.result != start_result::started) return held;
  // Search permission for the effective ids is what entering needs; asked
  // here, so that a refusal of the start below is the checker's alone.
  if (faccessat(fd, ".", X_OK, AT_EACCESS) == 0) return held;
  const int error = errno;
  close(fd);
  fd = -1;
  return refused(start_result::cannot_enter, reason_of(error), error);
}

start_outcome examine_descriptor(int directory_fd, uid_t follower) {
  const start_outcome handed = refused(start_result::started, refusal::none, 0);
  struct stat facts {};
  // What cannot be seen is the checker's to report, as it always was.
  if (fstatat(directory_fd, descriptor_file_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) return handed;
  if (S_ISLNK(facts.st_mode)) {
    const resolved r = resolve_by_rule(directory_fd, descriptor_file_name, follower);
    if (r.unsafe) {
      start_outcome unsafe = refused(start_result::unsafe_link, refusal::none, 0);
      unsafe.descriptor = true;
      return unsafe;
    }
    if (r.fd < 0) return handed;
    // A status that cannot be had leaves the link's own: no special file.
    static_cast<void>(fstat(r.fd, &facts));
    close(r.fd);
  }
  start_outcome special = refused(start_result::special_file, refusal::none, 0);
  special.kind = kind_of(facts.st_mode);
  return special.kind == file_kind::none ? handed : special;
}

}  // namespace platform
