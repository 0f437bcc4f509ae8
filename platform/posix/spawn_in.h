// Starting one program in a directory held open, its outputs on given pipes.
#pragma once

#include <sys/types.h>

namespace platform {

// Starts `program` (looked up in PATH when it holds no '/') with no argument
// but its name, in the directory `directory_fd`, standard input from
// /dev/null, standard output on `out_fd`, standard error on `err_fd` and
// descriptor 3 on `where_fd` (above 3 itself), the environment unchanged and
// the signals at their defaults. 0 and the child's id, or the error number
// of what failed, the program's execution included.
constexpr int where_descriptor = 3;
int spawn_in(const char* program, int directory_fd, int out_fd, int err_fd, int where_fd, pid_t& pid);

}  // namespace platform
