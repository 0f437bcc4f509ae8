// The one seam between the run-time layer and the operating system: the
// contract of each call, whichever platform's file set implements it.
//
// Test seams: a few groups of calls sit in files of their own, each an object
// library that a test program may replace with its own (platform/CMakeLists.txt,
// vx_link_platform_seams): push-back (unget_char) and the heap
// (allocate_block, free_block, usable_size) and the read-ahead (peek_ahead,
// consume_ahead, size_read_ahead) on every system; on POSIX also the
// writes (put_char, write_block, write_once), the opening of streams
// (open_stream, is_regular_file) and the process ends (exit_process,
// end_normally, end_at_once). The Windows file set keeps those last three
// groups with its other calls, since only the POSIX tests replace them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Per platform: the stream type, the sizes the system fixes (path limit, the
// distance of the stack probe), the reading of one byte, and a block on the
// caller's stack.
#include "platform_types.h"

namespace platform {

// --- process ------------------------------------------------------------------
// Makes a refused write a failed write: signals that would end the process
// for it (a broken pipe, a file-size limit) are not delivered.
void prepare_process();
void reset_floating_point();
const char* get_environment(const char* name);
// The end after an unhandled failure: the C library's exit processing, then
// the end.
[[noreturn]] void exit_process(int status);
// The end of a completed run: the C library's exit processing, then the end.
[[noreturn]] void end_normally(int status);
// The end at once, without the C library's exit processing: for a process
// that failed again while it was ending.
[[noreturn]] void end_at_once(int status);

// The state the process inherits cannot disarm the fault handlers: the
// synchronous fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) are
// unblocked, and for a program that installs no handler of its own their
// dispositions go back to the default. Called first thing by each program.
enum class fault_dispositions { kept, reset_to_default };
void prepare_fault_signals(fault_dispositions dispositions);

// --- streams ------------------------------------------------------------------
stream standard_input();
stream standard_output();
stream standard_error();

// Opens `name` for reading; null when it cannot be opened. A name holding a
// NUL before its end names no file.
stream open_stream(const char* name, std::size_t length);
// get_char (platform_types.h): the next byte as 0 .. 255, or -1 at the end or
// on a read error.
// The bytes the stream has read ahead and not yet given out. When none are
// left it first reads ahead exactly as get_char reads (the same one request
// of the stream, a failed read left failed, never retried here); empty then
// when that read gave -1, has_error telling an error from the end. Always
// empty, without reading, where the stream's buffer cannot be seen: get_char
// then reads on byte by byte.
struct read_ahead {
  const unsigned char* first;
  std::size_t count;
};
read_ahead peek_ahead(stream s);
// Gives out the first n of those bytes, as n calls of get_char would.
void consume_ahead(stream s, std::size_t n);
// Gives a stream just opened, not read yet and given no buffer by its
// caller, a buffer sized for reading long runs ahead, where the C library lets it be chosen; the stream frees it when
// closed. open_stream calls it.
void size_read_ahead(stream s);
// True when the last -1 came from a read error.
bool has_error(stream s);
// One byte of push-back; -1 when refused.
int unget_char(int ch, stream s);
// -1 when the byte is refused.
int put_char(int ch, stream s);
// True when the whole block was taken as one item.
bool write_block(const char* block, std::size_t length, stream s);
// Hands the bytes to the system in one write request on the stream's file,
// past the stream's buffer (a text-mode stream still translates its line
// marks); the number of bytes the system took, 0 when it refused them all.
std::size_t write_once(stream s, const char* bytes, std::size_t length);
// 0 on success.
int close_stream(stream s);
// Every later write goes to the operating system at once.
void make_unbuffered(stream s);
// Whether the stream's descriptor is a regular file; nothing when the status
// query failed, so that a failure is never read as an answer. A descriptor
// that is not open at all (a closed standard stream) is no regular file.
std::optional<bool> is_regular_file(stream s);

// --- the side channel ---------------------------------------------------------
// A descriptor (POSIX) or a handle value (Windows) that the parent process
// left open for a record beside the standard streams.
using channel_value = std::int64_t;
// The value (0 to 0x7fffffff, as the variable that names it is read) names
// a descriptor or handle that is open in this process.
bool is_open_channel(channel_value value);
// Hands the bytes to the system in one write request, past any stream; the
// number of bytes the system took, 0 when it refused them all.
std::size_t write_channel(channel_value value, const char* bytes, std::size_t length);

// --- names --------------------------------------------------------------------
bool is_path_separator(char c);
// A name of two characters with ":" second names a drive, which the status
// query takes only with a separator after it.
extern const bool has_drive_names;
// The status query by name succeeds (existing file or directory).
bool name_exists(const char* name);
// The absolute form of `name` (`length` bytes, at least one) against the
// current directory, whether or not the file exists, NUL-terminated in `buffer` (max_path_len + 1 characters);
// its length, 0 when none can be formed.
std::size_t full_path(char* buffer, const char* name, std::size_t length);

// --- heap ---------------------------------------------------------------------
void* allocate_block(std::size_t size);
void free_block(void* block);
// The usable size of a block that allocate_block gave.
std::size_t usable_size(void* block);

// --- machine faults -----------------------------------------------------------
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

// Called on the faulting thread, with room on the stack to report; it does
// not return (it ends the process). `address` is the faulting data address
// of an access violation.
using fault_callback = void (*)(fault_code code, const void* address);

// Installs the handler of last resort for machine faults. Only faults that an
// instruction made reach the callback: a fault signal that another process
// sent (kill, sigqueue) takes the signal's default action.
void register_fault_handler(fault_callback callback);

// Whether an access violation at `address` is taken for a stack overflow:
// the address lies where the main stack overflows (POSIX: between the
// lowest the stack may reach, with the system's guard zone below it, and its
// top, as recorded when the handler was registered), or readable memory
// lies stack_probe_distance above it (Windows, asked of the system's
// description of the page). It touches no memory and, on POSIX, makes no
// system call.
bool is_stack_overflow_address(const void* address);

// One write request of the bytes to standard error's descriptor, past the C
// library's stream, its buffer and its lock (text mode's line marks still
// written as the platform writes them); the number of bytes taken, 0 when
// refused. Safe to call from the fault handler.
std::size_t write_to_error_descriptor(const char* bytes, std::size_t length);

// Held off between these two calls, a fault signal that another thread or
// process sends waits for the release (POSIX; nothing on Windows). Only
// around a write request and its count, which no instruction there can fault.
void hold_faults();
void release_faults();

// The end after a machine fault: at once, without the C library's exit
// processing and without the libraries being told.
[[noreturn]] void end_after_fault(int status);

#ifdef _WIN32
// Reads one byte at `address` without the risk of a second fault that would
// not reach the handler; false when unreadable.
bool probe_readable(const void* address);
#endif

}  // namespace platform
