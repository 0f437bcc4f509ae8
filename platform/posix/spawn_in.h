// Starting one program in a directory held open, its outputs on given pipes.
#pragma once

#include <sys/types.h>

namespace platform {

// Starts `program` (an absolute name) with no argument but its name, in the
// directory `directory_fd`, in a process group of its own, standard input
// from `null_fd`, standard output on `out_fd`, standard error on `err_fd`,
// descriptor 3 on `where_fd` (itself above 3), no other descriptor, the
// environment unchanged, every signal at its default and none blocked. 0 and
// the child's id, or the error number of what failed, the program's
// execution included.
constexpr int where_descriptor = 3;
int spawn_in(const char* program, int directory_fd, int null_fd, int out_fd, int err_fd, int where_fd, pid_t& pid);

}  // namespace platform
