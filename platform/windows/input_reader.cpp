// The reading thread and the companion's thread share one buffer: the
// reader fills it and sets `done`; the companion empties it, resets `done`
// and sets `wanted` for the next read. Neither touches it out of turn.
#include "platform/windows/input_reader.h"

#include <windows.h>

#include <cstring>

namespace platform {

namespace {

struct input_reader {
  HANDLE thread = nullptr;
  HANDLE done = nullptr;    // manual reset: a read completed
  HANDLE wanted = nullptr;  // auto reset: read once more
  char bytes[4096];
  DWORD got = 0;
  bool failed = false;
  std::size_t taken = 0;  // of `got`, already given out
};

// The one reader of the process's standard input.
input_reader reader;

DWORD WINAPI read_input(void*) {
  for (;;) {
    if (WaitForSingleObject(reader.wanted, INFINITE) != WAIT_OBJECT_0) return 1;
    DWORD got = 0;
    const BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), reader.bytes, sizeof reader.bytes, &got, nullptr);
    // The writer of a pipe that has gone is its end.
    reader.failed = !read && GetLastError() != ERROR_BROKEN_PIPE;
    reader.got = read ? got : 0;
    reader.taken = 0;
    SetEvent(reader.done);
    if (reader.got == 0) return 0;
  }
}

bool start_reader() {
  reader.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  reader.wanted = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  if (reader.done == nullptr || reader.wanted == nullptr) return false;
  reader.thread = CreateThread(nullptr, 64 * 1024, read_input, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  return reader.thread != nullptr;
}

}  // namespace

void* input_event() {
  if (reader.thread == nullptr && !start_reader()) return nullptr;
  return reader.done;
}

bool take_input(char* buffer, std::size_t capacity, std::ptrdiff_t& got) {
  if (reader.thread == nullptr) return false;
  if (WaitForSingleObject(reader.done, 0) != WAIT_OBJECT_0) {
    got = -2;
    return true;
  }
  if (reader.failed || reader.got == 0) {
    got = reader.failed ? -1 : 0;
    return true;
  }
  const std::size_t left = reader.got - reader.taken;
  const std::size_t n = left < capacity ? left : capacity;
  std::memcpy(buffer, reader.bytes + reader.taken, n);
  reader.taken += n;
  got = static_cast<std::ptrdiff_t>(n);
  if (reader.taken == reader.got) {
    ResetEvent(reader.done);
    SetEvent(reader.wanted);
  }
  return true;
}

}  // namespace platform
