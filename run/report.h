// The failure report: the end of a run by a failure that no handler took.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "failures/occurrence.h"

namespace run {

// The whole report, built before any of it is written: a line mark,
// "raised ", the printed name, " : " and the message, a line mark. Every kind
// made by named_kind fits; the builder cuts whatever else to the room left.
constexpr std::size_t report_capacity = 1 + 7 + failures::longest_name_length + 3 + failures::max_msg_length + 1;

struct report_block {
  std::array<char, report_capacity> bytes;
  std::size_t length;
};

// Appends the text without its carriage returns, as far as the block has room.
void to_stderr(report_block& block, std::string_view text);

// Hands the block to standard error in one write request. Where the system
// takes only the first part of it, the rest is offered again in a request of
// its own; a request of which nothing is taken (the system refused it) ends
// the writing, and the bytes not yet taken are missing. Every request but the
// last takes at least one byte, so there are at most as many requests as bytes.
void write_to_stderr(const report_block& block);

// Reports the current occurrence after the end-of-run clean-up and ends the
// process with status 1, through the C library's exit processing, or at once
// where the run was already ending (a failure in an exit routine after a
// normal end), so that no exit processing runs inside another. The report
// is formed first, in storage reserved at start: from then on a machine
// fault (in the heap copy, the clean-up, the writing, the exit processing)
// ends the process with this report, finished where it stood, never a second.
[[noreturn]] void unhandled_exception_terminate();

// The end after a machine fault, called on the faulting thread: nothing is
// allocated, no stream is touched, no lock taken, no exit processing run, so
// that nothing the fault interrupted is entered again. When the run was
// already making its own report, that report is finished; otherwise the
// fault's (the kind and text given) is formed in the reserved block. Its
// bytes leave in raw write requests on standard error's descriptor, then
// the process ends at once with status 1.
[[noreturn]] void terminate_after_fault(const failures::exception_data& kind, std::string_view fault_text);

}  // namespace run
