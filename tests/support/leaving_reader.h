// A pipe whose reader goes away once the program has written a given number
// of bytes into it, so that the program's next write to it is refused (EPIPE)
// at a chosen place, without a race against the program's speed.
#pragma once

#include <cstddef>
#include <string>

namespace test_support {

class leaving_reader {
 public:
  // Shrinks the pipe (read end `read_fd`, write end `write_fd`) to its
  // smallest capacity and fills it so that exactly `bytes` more fit: the
  // write that would pass them waits, however the program splits its writes,
  // until the reader leaves, and then fails.
  leaving_reader(int read_fd, int write_fd, std::size_t bytes);

  // True once the program's `bytes` have arrived; the reader should leave.
  bool full() const;
  // A copy of what the program wrote, taken without reading it out of the
  // pipe (which would make room), then the read end is closed.
  std::string copy_and_leave();
  // What the program wrote, out of all that the pipe held when it ended
  // before reaching `bytes`.
  std::string strip_filler(const std::string& everything) const;

 private:
  int read_fd_;
  std::size_t capacity_ = 0;
  std::size_t filler_ = 0;
};

}  // namespace test_support
