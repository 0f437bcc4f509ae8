// The batch companion's contract with the operating system: child processes
// that check one directory each, each with its whole process tree under its
// control, their two outputs on pipes of their own, one wait over every
// source of events, and the few facts about its own process that it needs.
#pragma once

#include <cstddef>
#include <cstdint>

// Per platform: the handles of one child and of the companion itself.
#include "platform/platform.h"
#include "spawn_types.h"

namespace platform {

// --- the companion's own process ----------------------------------------------
// What the companion found of its standard handles at its start.
struct start_state {
  bool input_closed;
  bool output_closed;
};
// Sets the start state the companion relies on, whatever it inherited: the
// stop signals (terminal interrupt, hang-up, termination; Windows: Ctrl-C,
// Ctrl-Break, console close) noted for the wait instead of ending it, the
// end of a child noticed (SIGCHLD at its default meaning), a write to a pipe
// without reader or past a file-size limit an error of the write, the
// inherited handles other than the standard ones kept from the children, a
// closed standard handle replaced by the null device (so that no pipe takes
// its number) and reported, and the null device opened once for the
// children's standard input.
start_state prepare_companion(companion_handles& self);
// The processors this process may run on, at least 1.
std::size_t processor_count();
// The directory of the running program, with a separator at its end,
// NUL-terminated in `buffer` of `capacity` bytes; its length, 0 when unknown.
// `argv0` is the fallback where the system cannot tell.
std::size_t own_directory(char* buffer, std::size_t capacity, const char* argv0);
// The program's file name beside the companion: ".exe" on Windows.
extern const char checker_file_name[];
// Milliseconds from an arbitrary start, never going back.
std::uint64_t monotonic_milliseconds();
// The stream's descriptor is a terminal.
bool is_terminal(stream s);
// Up to `capacity` bytes of standard input as they come, unchanged (no text
// mode); 0 at the end, -1 on a read error, -2 when none is there now (a
// standard input that does not block). Called once the wait said it is ready.
std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity);
// Standard input replaced by the file `name`, read from its start; 0, or the
// system's error number.
std::uint32_t open_as_standard_input(const char* name);
// Standard input back at its start: false where it cannot be (a pipe).
bool rewind_standard_input();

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

// Why a name was refused or a step failed, as far as the system tells.
enum class refusal {
  none,
  no_such_name,
  not_a_directory,
  permission,
  name_too_long,
  link_loop,
  nul_in_name,
  unknown_format,       // a file that the system cannot run (ENOEXEC)
  interpreter_missing,  // a script whose interpreter is not there
  no_resources,         // out of memory, processes or descriptors
  not_permitted,        // the system refused the operation itself (EPERM)
  input_output,
  file_too_large,    // past the file-size limit
  descriptor_limit,  // more descriptors to watch than the open-file limit allows
  arguments_too_long,  // the checker's arguments and environment past the system's room (E2BIG)
  no_child,            // the system knows no child to wait for (ECHILD)
  owner_cannot_run,    // the directory's owner, whose rights the check takes, may not run the checker
  other,
};
// Why a name could not be made whole: no room (name_too_long), or the
// current directory, which a relative name is joined to, could not be had.
struct name_refusal {
  refusal reason = refusal::none;
  std::uint32_t system_error = 0;
};
// `name` joined to the current directory when it is relative, NUL-terminated
// in `buffer`; its length, or 0 with `why` told. `name` must not lie in
// `buffer`, which the current directory's name overwrites first.
std::size_t absolute_name(char* buffer, std::size_t capacity, const char* name, name_refusal& why);
// What came of one write to standard output.
struct output_result {
  std::size_t written;
  bool blocked;  // it takes no more bytes now: wait for it
  bool gone;     // its reader has left
  std::uint32_t error;  // the system's error number of another refusal, else 0
  refusal reason;       // and what it means
};
// Writes up to `length` bytes to standard output in one request, unchanged
// apart from the stream's line-end translation on Windows.
output_result write_output(const char* bytes, std::size_t length);
// True when standard output takes bytes now (a pipe with room, a file), so
// that a write of a record does not wait there, outside the one wait, where
// the stop signals are held back.
bool output_takes_now();

// The step of the companion that failed, for START_FAILED and WATCH_FAILED.
enum class step { none, null_device, pipe, spawn, read, wait, identity };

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
  int stopped_by;  // the signal that stopped the check (POSIX numbering), which was then ended; else 0
  // A failure to watch the child (a read of its pipes, the wait for its
  // end): its step and reason; the child was ended and reaped.
  step failed_step;
  refusal failed_reason;
  std::uint32_t failed_error;
};

// What came of starting a child in a directory.
enum class start_result {
  started,
  not_a_directory,   // nothing by that name, or not a directory
  cannot_enter,      // a directory that the process may not enter
  checker_missing,   // no program under the checker's name
  checker_not_executable,
  busy,              // out of processes or descriptors for now: try again once a child ended
  unsafe_link,       // the name or the descriptor is reached through a link its owner may not lead through
  special_file,      // the descriptor is a FIFO, a device or a socket: `kind` says which
  failed,            // the child could not be prepared or started: `failed_at` tells why
};
// What a special file is.
enum class file_kind { none, fifo, character_device, block_device, socket };
struct start_outcome {
  start_result result;
  refusal reason;
  std::uint32_t system_error;  // the system's error number behind the reason
  step failed_at = step::none;
  file_kind kind = file_kind::none;  // of special_file
  std::uint32_t owner = 0;           // the user whose rights the check took (owner_cannot_run)
  bool descriptor = false;           // unsafe_link: the descriptor's link, not the directory's name
};

// What the start of each check may do, from the command line.
struct check_rules {
  // Run as root, the check keeps root's rights instead of taking the
  // directory owner's (its user and group, no supplementary group).
  bool keep_rights = false;
  // Links whose owner does not own their target, and descriptors that are
  // FIFOs, devices or sockets, are handed to the checker too.
  bool any_file = false;
};
// The descriptor that each check reads, in the directory checked.
extern const char descriptor_file_name[];

// Starts `program` (an absolute name) with `directory` as its current
// directory, in a session and process group (Windows: a job object) of its own, with the
// default signal dispositions and an empty mask, standard input from the
// null device, the environment unchanged but for the side channel's name,
// standard output and standard error on pipes of its own (captured into
// c.out and c.err), the side channel on a third (into c.where), and no other
// handle of the companion. On POSIX the directory is held from its check on,
// so that the one checked is the one entered even when it is removed meanwhile.
// Unless `rules.any_file`, a name or a descriptor reached through a link
// whose owner neither owns its target nor is this process's user is
// unsafe_link, a descriptor that is a FIFO, a device or a socket
// special_file, both found without opening either. On POSIX the check is
// in a session of its own; as root, or in a directory of another user, it
// dies with the companion; as root, unless `rules.keep_rights`, it takes
// the ids of the directory's owner as the held directory tells them, and
// no supplementary group.
start_outcome start_child(const companion_handles& self, const check_rules& rules, const char* program,
                          const char* directory, std::size_t directory_length, child& c);
// Why `program` cannot be started, as far as its file tells (the effective
// ids decide): checker_missing or checker_not_executable, else started.
start_outcome examine_program(const char* program);

// One wait over every source of events.
struct wait_request {
  child* const* children;
  std::size_t count;  // at most max_children
  bool input;    // wake when standard input has bytes or its end
  bool output;   // wake when standard output takes bytes again
  std::int64_t milliseconds;  // wake after this long at the latest; -1 for no limit
};
struct wait_outcome {
  bool input_ready;
  bool output_ready;
  bool output_gone;   // the reader of standard output has left
  int stop_signal;    // the stop signal received (POSIX numbering), else 0
  std::uint32_t error;  // the wait itself kept failing: the system's error number
  refusal reason;       // and what it means
};
// Blocks until standard input, standard output, a child or a stop signal
// has news, or the time is up; reads what the children write meanwhile.
// Sets `ended` and `end` of each child whose process has ended with its
// three outputs closed (its process tree ended with it) and releases its handles.
wait_outcome await_events(const wait_request& request);
// The stop signal received so far forgotten, so that the wait tells of the
// next one only (a second stop gives up what the first left to finish).
void forget_stop_signal();
// Ends the child's whole process tree at once; its end is then seen by the wait.
void end_tree(child& c);
// Ends the child's whole process tree at once and waits for the child,
// releasing its handles: for the end of the batch.
void stop_child(child& c);

}  // namespace platform
