// posix_spawn's file actions refused for want of memory, as the C library
// refuses them when its heap is out (glibc and musl allocate them as they
// are added): VX_TEST_REFUSE_SPAWN_ACTION names the one refused, "dup2 N"
// for the move onto descriptor N, "fchdir" for the change of directory.
// Linked with --wrap for both calls, so that the companion's own calls
// meet these first.
#include <spawn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
int __real_posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t* actions, int fd, int onto);
int __real_posix_spawn_file_actions_addfchdir_np(posix_spawn_file_actions_t* actions, int fd);
}

namespace {

bool refused(const char* action) {
  const char* named = std::getenv("VX_TEST_REFUSE_SPAWN_ACTION");
  return named != nullptr && std::strcmp(named, action) == 0;
}

}  // namespace

extern "C" int __wrap_posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t* actions, int fd, int onto) {
  char action[24];
  std::snprintf(action, sizeof action, "dup2 %d", onto);
  return refused(action) ? ENOMEM : __real_posix_spawn_file_actions_adddup2(actions, fd, onto);
}

#if VX_HAVE_SPAWN_FCHDIR
extern "C" int __wrap_posix_spawn_file_actions_addfchdir_np(posix_spawn_file_actions_t* actions, int fd) {
  return refused("fchdir") ? ENOMEM : __real_posix_spawn_file_actions_addfchdir_np(actions, fd);
}
#endif
