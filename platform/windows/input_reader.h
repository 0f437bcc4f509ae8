// Standard input read on a thread of its own, one request at a time, so
// that the companion's one wait can take its end among the others (an
// anonymous pipe or a console has no event of its own to wait for).
#pragma once

#include <cstddef>

namespace platform {

// The event set once a read of standard input has completed (a HANDLE);
// the first call starts the thread and its first read.
void* input_event();
// The bytes of the read that completed, and the next read asked for: as
// read_standard_input gives them (-2 while none has completed). False when
// the thread was never started: standard input is then read directly.
bool take_input(char* buffer, std::size_t capacity, std::ptrdiff_t& got);

}  // namespace platform
