// The failure report: the end of a run by a failure that no handler took.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "failures/occurrence.h"

namespace failures {

// The whole report, built before any of it is written: a line mark,
// "raised ", the printed name, " : " and the message, a line mark. Every kind
// made by named_kind fits; the builder cuts whatever else to the room left.
constexpr std::size_t report_capacity = 1 + 7 + longest_name_length + 3 + max_msg_length + 1;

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
// process with status 1: through the C library's exit processing, or at once
// where the run was already ending (a failure in an exit routine after a
// normal end) or where a fault inside the heap came while the report's copy
// was taken (the copy on the stack then serves; a heap that refuses the copy
// is no fault), so that no exit processing runs inside another or waits on
// a lock the fault left taken. A failure while the report is written or the
// exit processing runs ends the process at once: no report is begun twice.
[[noreturn]] void unhandled_exception_terminate();

}  // namespace failures
