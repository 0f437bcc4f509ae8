// What Windows holds for one child of the batch companion.
#pragma once

#include <cstddef>

namespace platform {

// The most children at once: as many process handles as one wait takes
// (MAXIMUM_WAIT_OBJECTS).
constexpr std::size_t max_children = 64;

// A CR before the LF of a line of names belongs to the line's end (lists made
// on Windows) or to the name (a POSIX name may end in CR).
constexpr bool lines_end_in_cr_lf = true;

struct child_handles {
  void* process;  // HANDLEs; null once closed
  void* out;      // the read ends of its three pipes
  void* err;
  void* where;
};

}  // namespace platform
