// Failure occurrences, the current occurrence, and the ways of raising and receiving one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "failures/exception_data.h"

namespace failures {

constexpr std::uint32_t max_msg_length = 200;
constexpr std::int32_t max_tracebacks = 50;

// Fields of the run-time's occurrence record that this program keeps for its
// data model, though nothing of it reads them: cleanup_flag (false), pid (0)
// and the tracebacks, of which none is ever collected (num_tracebacks 0).
struct exception_occurrence {
  const exception_data* id;
  std::uint32_t msg_length;  // 0 .. max_msg_length meaningful characters of msg
  std::array<char, max_msg_length> msg;
  bool cleanup_flag;
  bool exception_raised;  // set when the occurrence first reaches a handler
  std::uint32_t pid;
  std::int32_t num_tracebacks;
  std::array<void*, max_tracebacks> tracebacks;
};

exception_occurrence& current_occurrence();

// Copies id, message, tracebacks and the small fields; exception_raised stays.
void save_occurrence(exception_occurrence& target, const exception_occurrence& source);

// Fills the current occurrence as a raise does (kind, message cut to its room,
// the small fields reset) without delivering it.
void fill_current(const exception_data& kind, std::string_view message);

[[noreturn]] void raise_exception(const exception_data& kind, std::string_view message);
[[noreturn]] void raise_from_signal_handler(const exception_data& kind, std::string_view fault_text);
[[noreturn]] void reraise_occurrence_no_defer(const exception_occurrence& occurrence);

// Whether the failure that a region received is of the given kind; a
// handler that gets false passes it on with pass_on().
bool is_current(const exception_data& kind);

// Raises the current occurrence again, unchanged, for the next enclosing region.
[[noreturn]] void pass_on();

}  // namespace failures
