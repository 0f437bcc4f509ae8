// The one seam between the run-time layer and the operating system; each call
// keeps the contract stated beside it, whatever platform implements it.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

using stream = std::FILE*;

// --- streams --------------------------------------------------------------
stream standard_input();
stream standard_output();
stream standard_error();

// Opens `name` for reading; null when it cannot be opened. A name holding a
// NUL before its end names no file.
stream open_stream(const char* name, std::size_t length, const char* mode);
// The next byte as 0 .. 255, or -1 at the end or on a read error.
int get_char(stream s);
// True when the last -1 came from a read error.
bool has_error(stream s);
// One byte of push-back; -1 when refused. Kept alone in its file as a test seam.
int unget_char(int ch, stream s);
// -1 when the byte is refused.
int put_char(int ch, stream s);
// True when the whole block was taken as one item.
bool write_block(const char* block, std::size_t length, stream s);
// 0 on success.
int close_stream(stream s);
// Every later write goes to the operating system at once.
void make_unbuffered(stream s);
// The stream's descriptor is a regular file.
bool is_regular_file(stream s);

// --- names ------------------------------------------------------------------
extern const char* const read_mode;
constexpr std::size_t max_path_len = 4095;
bool is_path_separator(char c);
extern const bool has_drive_names;
// The status query by name succeeds (existing file or directory).
bool name_exists(const char* name);
// The absolute form of `name` against the current directory, whether or not
// the file exists, NUL-terminated in `buffer`; its length, 0 when none fits.
std::size_t full_path(char* buffer, std::size_t capacity, const char* name, std::size_t length);

// --- heap, environment, process --------------------------------------------
void* allocate_block(std::size_t size);
void free_block(void* block);
std::size_t usable_size(void* block);
const char* get_environment(const char* name);
void reset_floating_point();
[[noreturn]] void exit_process(int status);

// --- machine faults ---------------------------------------------------------
enum class fault_code {
  access_violation,
  stack_overflow,
  datatype_misalignment,
  array_bounds_exceeded,
  int_divide_by_zero,
  int_overflow,
  noncontinuable_exception,
  invalid_disposition,
  priv_instruction,
  single_step,
  other,
};

// Called on the faulting thread at the point of the fault; it does not return
// (it raises). `address` is the faulting data address of an access violation.
using fault_callback = void (*)(fault_code code, const void* address);

// Installs the handler of last resort for machine faults.
void register_fault_handler(fault_callback callback);
// Reads one byte at `address` without the risk of a fault; false when unreadable.
bool probe_readable(const void* address);

}  // namespace platform
