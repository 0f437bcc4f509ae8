// Writing the failure report from a copy of the current occurrence.
#include "failures/report.h"

#include <new>

#include "failures/lifecycle.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "failures/storage.h"
#include "platform/platform.h"

namespace failures {

namespace {

// The report's own copy lives on the heap; when none can be had, the copy
// already taken on the stack serves, so the report is still the failure's own.
exception_occurrence* copy_for_report(exception_occurrence& on_stack) {
  save_occurrence(on_stack, current_occurrence());
  exception_occurrence* copy = nullptr;
  if (!completes([&] { copy = new (allocate(sizeof(exception_occurrence))) exception_occurrence; })) {
    return &on_stack;
  }
  save_occurrence(*copy, on_stack);
  return copy;
}

void cleanup_before_report() {
  // A file that fails to close now is not reported: the report belongs to
  // the failure that ended the run.
  static_cast<void>(completes([] { end_of_run_cleanup(); }));
}

void write_report(const exception_occurrence& x) {
  to_stderr("\n");
  to_stderr("raised ");
  to_stderr({x.id->full_name, x.id->name_length - 1});
  if (x.msg_length > 0) {
    to_stderr(" : ");
    to_stderr({x.msg.data(), x.msg_length});
  }
  to_stderr("\n");
}

}  // namespace

void put_char_stderr(char c) {
  // Nothing is left to tell a refused character to: this is the last channel.
  static_cast<void>(platform::put_char(static_cast<unsigned char>(c), platform::standard_error()));
}

void to_stderr(std::string_view text) {
  for (const char c : text) {
    if (c != '\r') put_char_stderr(c);
  }
}

void unhandled_exception_terminate() {
  exception_occurrence on_stack;  // filled by save_occurrence
  exception_occurrence* report = copy_for_report(on_stack);
  cleanup_before_report();
  // From here on every step runs in a region of its own: a failure raised
  // while the report is written or the process ends (a fault inside the C
  // library's writing, its freeing or its exit routines) ends the process at
  // once with the status of a failure, and never begins a second report.
  const bool reported = completes([&] {
    write_report(*report);
    // Given back so that a leak check of the ended run finds the heap empty.
    if (report != &on_stack) release(report);
  });
  if (reported) static_cast<void>(completes([] { platform::exit_process(1); }));
  platform::end_at_once(1);
}

}  // namespace failures
