// What Windows fixes for the portable code: msvcrt's text-mode streams, short paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

using stream = std::FILE*;

// Names and full names: MAX_PATH less the NUL.
constexpr std::size_t max_path_len = 259;
// The stack probe of an access violation reads this far above the fault.
constexpr std::uintptr_t stack_probe_distance = 4096;
// One byte from the stream's own buffer, after the text mode's translation.
inline int get_char(stream s) { return std::fgetc(s); }

}  // namespace platform

// A block of `size` bytes on the calling function's stack, gone when it
// returns; the compiler probes each page of it on this target.
#define PLATFORM_STACK_BLOCK(size) static_cast<char*>(__builtin_alloca(size))
