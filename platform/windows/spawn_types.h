// What Windows holds for one child of the batch companion, and for the companion.
#pragma once

#include <cstddef>

namespace platform {

// The most children at once: each takes up to three handles of one wait
// (its process and its two pipes' events), which takes 64 (MAXIMUM_WAIT_OBJECTS)
// with the stop event among them.
constexpr std::size_t max_children = 20;

// A CR before the LF of a line of names belongs to the line's end (lists made
// on Windows) or to the name (a POSIX name may end in CR).
constexpr bool lines_end_in_cr_lf = true;

// Opened once at the start: the children's standard input.
struct companion_handles {
  void* null;  // HANDLE, inheritable; null when it could not be opened
  unsigned long null_error;
};

// One pipe read with overlapped requests: the bytes of the last request land
// in `bytes`, its end is signalled on `event`.
struct overlapped_pipe {
  void* pipe;   // HANDLE of the read end; null once closed
  void* event;  // HANDLE
  alignas(8) unsigned char request[32];  // an OVERLAPPED (its size on 64-bit Windows), in place while a read is pending
  bool pending;
  char bytes[4096];
};

struct child_handles {
  void* process;  // HANDLEs; null once closed
  void* job;      // the job object holding its tree, ended when closed
  overlapped_pipe out;
  overlapped_pipe err;
  // The side channel's read end: an anonymous pipe whose buffer holds the
  // checker's one record, read out once the child has ended, so that it takes
  // no place in the wait.
  void* where;
  bool leader_ended;
};

}  // namespace platform
