// Starting one program in a directory held open, its outputs on given pipes.
#pragma once

#include <sys/types.h>

namespace platform {

// The ids a check takes in place of the companion's.
struct identity {
  uid_t uid;
  gid_t gid;
};

// The step of the child's own preparation that failed, when one did.
enum class child_step { none, identity, directory, execution };

// Starts `program` (an absolute name) with no argument but its name, in the
// directory `directory_fd`, in a session and process group of its own,
// standard input from `null_fd`, standard output on `out_fd`, standard
// error on `err_fd`, descriptor 3 on `where_fd` (itself above 3), no other
// descriptor, the environment unchanged, every signal at its default and
// none blocked. With `as`, the child takes those ids and no supplementary
// group before it enters the directory; with `tied`, it is killed when the
// companion ends, however it ends. 0 and the child's id, or the error
// number of what failed and, for the child's own steps, which.
constexpr int where_descriptor = 3;
struct start_request {
  const char* program;
  int directory_fd;
  int null_fd;
  int out_fd;
  int err_fd;
  int where_fd;
  const identity* as;  // nullptr: the companion's ids
  bool tied;
};
int spawn_in(const start_request& r, pid_t& pid, child_step& failed);

}  // namespace platform
