// The stream opening seam of the check run's fuzz target: a file by name, or
// a cookie stream over the input that counts as no regular file.
#include "tests/fuzz/seams/descriptor_stream.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

struct pipe_input {
  std::string_view bytes;
  std::size_t position = 0;
};

bool serving_pipe = false;
pipe_input the_input;
platform::stream pipe_stream = nullptr;

ssize_t read_input(void* cookie, char* buffer, std::size_t size) {
  auto& in = *static_cast<pipe_input*>(cookie);
  const std::size_t n = std::min(size, in.bytes.size() - in.position);
  std::memcpy(buffer, in.bytes.data() + in.position, n);
  in.position += n;
  return static_cast<ssize_t>(n);
}

int forget_stream(void*) {
  pipe_stream = nullptr;
  return 0;
}

}  // namespace

namespace fuzz_streams {

void serve_as_pipe(std::string_view input) {
  serving_pipe = true;
  the_input = pipe_input{input, 0};
}

void serve_files() { serving_pipe = false; }

}  // namespace fuzz_streams

namespace platform {

stream open_stream(const char* name, std::size_t length) {
  if (std::memchr(name, '\0', length) != nullptr) return nullptr;
  if (!serving_pipe) return std::fopen(name, "r");
  the_input.position = 0;
  pipe_stream = fopencookie(&the_input, "r", {read_input, nullptr, nullptr, forget_stream});
  return pipe_stream;
}

std::optional<bool> is_regular_file(stream s) {
  if (s == pipe_stream) return false;
  struct stat status {};
  const int fd = fileno(s);
  return fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace platform
