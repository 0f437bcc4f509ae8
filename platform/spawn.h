// The batch companion's contract with the operating system: child processes
// that check one directory each, with their two outputs on pipes of their
// own, and the few facts about its own process that the companion needs.
#pragma once

#include <cstddef>
#include <cstdint>

// Per platform: the handles of one child (process, pipes, directory).
#include "platform/platform.h"
#include "spawn_types.h"

namespace platform {

// --- the companion's own process ----------------------------------------------
// Readies the process for starting children: a write to a pipe without
// reader fails with its error instead of ending the process, and the
// companion's own standard handles are not handed down to the children.
void prepare_companion();
// The processors this process may run on, at least 1.
std::size_t processor_count();
// The directory of the running program, with a separator at its end,
// NUL-terminated in `buffer` of `capacity` bytes; its length, 0 when unknown.
// `argv0` is the fallback where the system cannot tell.
std::size_t own_directory(char* buffer, std::size_t capacity, const char* argv0);
// `name` joined to the current directory when it is relative, NUL-terminated
// in `buffer`; its length, 0 when none fits or the current directory is unknown.
std::size_t absolute_name(char* buffer, std::size_t capacity, const char* name);
// The name by which a program is started from any directory, NUL-terminated
// in `buffer`: its absolute name, or on POSIX a name without '/' as it is,
// for the search in PATH; its length, 0 when none fits.
std::size_t program_name(char* buffer, std::size_t capacity, const char* name);
// True when the last write refused by the system met a pipe whose reader is gone.
bool reader_left();
// The program's file name beside the companion: ".exe" on Windows.
extern const char checker_file_name[];
// Milliseconds from an arbitrary start, never going back.
std::uint64_t monotonic_milliseconds();
// The stream's descriptor is a terminal.
bool is_terminal(stream s);
// Up to `capacity` bytes of standard input as they come, unchanged (no text
// mode); 0 at the end, -1 on a read error.
std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity);

// --- children -----------------------------------------------------------------
// What a child wrote on one of its outputs: the first `capacity` bytes kept,
// the rest read and dropped (so the child never waits on a full pipe).
struct captured {
  char* bytes;
  std::size_t capacity;
  std::size_t length;
  bool overflowed;
};

// How a child ended.
enum class end_kind { exited, signalled, exception };
struct child_end {
  end_kind kind;
  std::uint32_t value;  // the exit status, the signal number or the exception code
};

// `where` receives the checker's side channel: the record of where its check
// stopped, written on a third pipe that the child finds named by
// VX_H308D2E5_WHERE_FD (its descriptor 3 on POSIX, a handle value on Windows).
struct child {
  child_handles handles;
  captured out;
  captured err;
  captured where;
  bool ended;
  child_end end;
};

// What came of starting a child in a directory.
enum class start_result {
  started,
  not_a_directory,   // nothing by that name, or not a directory
  cannot_enter,      // a directory that the process may not enter
  checker_missing,   // no program under the checker's name
  checker_not_executable,
  busy,              // out of processes or descriptors for now: try again once a child ended
  failed,            // no process can be started, for a reason of the system
};
// Why a name was refused, as far as the system tells.
enum class refusal {
  none,
  no_such_name,
  not_a_directory,
  permission,
  name_too_long,
  link_loop,
  nul_in_name,
  other,
};
struct start_outcome {
  start_result result;
  refusal reason;
  std::uint32_t system_error;  // the system's error number behind `other`
};

// Starts `program` with `directory` as its current directory, standard input
// from the null device, the environment unchanged, standard output and
// standard error on pipes of its own (captured into c.out and c.err), and a
// third pipe for the side channel (into c.where). On
// POSIX the directory is held from its check on, so that the one checked is
// the one entered even when it is removed meanwhile. `program` without a
// separator is looked up in PATH.
start_outcome start_child(const char* program, const char* directory, std::size_t directory_length, child& c);
// Why `program` cannot be started, asked again after a child that ended
// as a failed start does on some systems (status 127, nothing written:
// a C library or a tool such as valgrind that runs the start in a forked
// copy): checker_missing or checker_not_executable, else started.
start_outcome examine_program(const char* program);
// Blocks until at least one of the `count` children has ended with its three
// outputs closed; reads what any of them writes meanwhile. Sets `ended` and
// `end` of each child that is done and releases its handles.
void await_children(child* const* children, std::size_t count);
// Ends the child at once and waits for it, releasing its handles.
void stop_child(child& c);

}  // namespace platform
