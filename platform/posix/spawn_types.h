// What POSIX holds for one child of the batch companion, and for the companion.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform {

// The most children at once: three descriptors each stay well within the
// usual limit of 1024 open descriptors.
constexpr std::size_t max_children = 256;

// A CR before the LF of a line of names belongs to the line's end (lists made
// on Windows) or to the name (a POSIX name may end in CR).
constexpr bool lines_end_in_cr_lf = false;

// Opened once at the start: the children's standard input.
struct companion_handles {
  int null_fd;     // -1 when it could not be opened
  int null_error;  // why not
};

struct child_handles {
  pid_t pid;  // also its process group's id
  int out_fd;  // the read ends of its three pipes, -1 once closed
  int err_fd;
  int where_fd;
  bool leader_ended;  // the child itself has ended (not yet reaped); its group was ended with it
};

}  // namespace platform
