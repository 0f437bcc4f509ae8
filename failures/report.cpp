// Writing the failure report from a copy of the current occurrence.
#include "failures/report.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "failures/exception_data.h"
#include "failures/lifecycle.h"
#include "failures/region.h"
#include "failures/storage.h"
#include "platform/platform.h"

namespace failures {

namespace {

// The report's own copy: on the heap when one can be had, else the copy
// already taken on the stack, so the report is still the failure's own.
struct report_copy {
  exception_occurrence* occurrence;
  // A failure other than the heap's refusal (a storage failure) came while
  // the heap copy was taken: a fault inside the C library's allocator, which
  // may have left its lock taken for the exit processing to wait on.
  bool heap_broken;
};

report_copy copy_for_report(exception_occurrence& on_stack) {
  save_occurrence(on_stack, current_occurrence());
  exception_occurrence* copy = nullptr;
  if (!completes([&] { copy = new (allocate(sizeof(exception_occurrence))) exception_occurrence; })) {
    return {&on_stack, !is_current(STORAGE_ERROR)};
  }
  save_occurrence(*copy, on_stack);
  return {copy, false};
}

void cleanup_before_report() {
  // A file that fails to close now is not reported: the report belongs to
  // the failure that ended the run.
  static_cast<void>(completes([] { end_of_run_cleanup(); }));
}

void build_report(report_block& block, const exception_occurrence& x) {
  block.length = 0;
  to_stderr(block, "\n");
  to_stderr(block, "raised ");
  to_stderr(block, {x.id->full_name, x.id->name_length - 1});
  if (x.msg_length > 0) {
    to_stderr(block, " : ");
    to_stderr(block, {x.msg.data(), x.msg_length});
  }
  to_stderr(block, "\n");
}

}  // namespace

void to_stderr(report_block& block, std::string_view text) {
  // Copied in pieces between the carriage returns, which the report leaves out.
  while (!text.empty() && block.length < block.bytes.size()) {
    const std::size_t piece = std::min(text.find('\r'), text.size());
    const std::size_t taken = std::min(piece, block.bytes.size() - block.length);
    std::memcpy(block.bytes.data() + block.length, text.data(), taken);
    block.length += taken;
    text.remove_prefix(std::min(piece + 1, text.size()));
  }
}

void write_to_stderr(const report_block& block) {
  const char* rest = block.bytes.data();
  std::size_t left = block.length;
  while (left > 0) {
    const std::size_t taken = std::min(platform::write_once(platform::standard_error(), rest, left), left);
    // Nothing is left to tell a refusal to: this is the last channel.
    if (taken == 0) return;
    rest += taken;
    left -= taken;
  }
}

void unhandled_exception_terminate() {
  // A failure met after a normal end comes from the exit processing itself,
  // which must not be begun again inside itself.
  const bool exit_processing_begun = run_ending_normally();
  exception_occurrence on_stack;  // filled by save_occurrence
  const report_copy report = copy_for_report(on_stack);
  cleanup_before_report();
  // From here on every step runs in a region of its own: a failure raised
  // while the report is written or the process ends (a fault inside the C
  // library's freeing or its exit routines) ends the process at once with
  // the status of a failure, and never begins a second report.
  const bool reported = completes([&] {
    report_block block;
    build_report(block, *report.occurrence);
    write_to_stderr(block);
    // Given back so that a leak check of the ended run finds the heap empty.
    if (report.occurrence != &on_stack) release(report.occurrence);
  });
  if (reported && !report.heap_broken && !exit_processing_begun) {
    static_cast<void>(completes([] { platform::exit_process(1); }));
  }
  platform::end_at_once(1);
}

}  // namespace failures
