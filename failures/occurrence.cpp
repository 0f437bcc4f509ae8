// The current occurrence and raising: messages are copied into its fixed field.
#include "failures/occurrence.h"

#include <algorithm>

#include "failures/region.h"

namespace failures {

namespace {

// There is just one, and a new raise overwrites it; a handler that goes on to run code which may
// raise must first copy it with save_occurrence.
exception_occurrence the_current_occurrence{};

// Leaves msg and msg_length alone, because the raising functions fill in the message before they
// call this.
void reset_current(const exception_data& kind) {
  exception_occurrence& x = the_current_occurrence;
  x.exception_raised = false;
  x.id = &kind;
  x.num_tracebacks = 0;
  x.cleanup_flag = false;
  x.pid = 0;
}

// Appends what fits of `text` at the end of the current message.
void append_message(std::string_view text) {
  exception_occurrence& x = the_current_occurrence;
  // msg_length never exceeds 200, so the subtraction cannot wrap. With 195 characters stored, room
  // is 5 and a text of 12 loses its last 7.
  const std::uint32_t room = max_msg_length - x.msg_length;
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), room));
  std::copy_n(text.data(), n, x.msg.data() + x.msg_length);
  x.msg_length += n;
}

}  // namespace

exception_occurrence& current_occurrence() { return the_current_occurrence; }

void save_occurrence(exception_occurrence& target, const exception_occurrence& source) {
  target.id = source.id;
  target.msg_length = std::min(source.msg_length, max_msg_length);
  target.num_tracebacks = std::clamp(source.num_tracebacks, 0, max_tracebacks);
  target.pid = source.pid;
  target.cleanup_flag = source.cleanup_flag;
  std::copy_n(source.msg.begin(), target.msg_length, target.msg.begin());
  std::copy_n(source.tracebacks.begin(), target.num_tracebacks, target.tracebacks.begin());
}

void fill_current(const exception_data& kind, std::string_view message) {
  the_current_occurrence.msg_length = 0;
  append_message(message);
  reset_current(kind);
}

void raise_exception(const exception_data& kind, std::string_view message) {
  fill_current(kind, message);
  deliver();
}

void raise_from_signal_handler(const exception_data& kind, std::string_view fault_text) {
  raise_exception(kind, fault_text);
}

void reraise_occurrence_no_defer(const exception_occurrence& occurrence) {
  if (&occurrence != &the_current_occurrence) save_occurrence(the_current_occurrence, occurrence);
  deliver();
}

bool is_current(const exception_data& kind) { return the_current_occurrence.id == &kind; }

// By the time a handler runs, deliver has already made the enclosing region the innermost, so this
// goes outward and not back to the same handler.
void pass_on() { deliver(); }

}  // namespace failures
