// Writing the failure report from a copy of the current occurrence, and the
// end after a machine fault, both from one block reserved at start.
#include "run/report.h"

#include <algorithm>
#include <new>

#include "failures/exception_data.h"
#include "run/lifecycle.h"
#include "failures/region.h"
#include "storage/storage.h"
#include "platform/platform.h"

namespace run {

namespace {

// The run's one report and how much of it standard error has taken. A fault
// may come at any instruction: it finds the block either holding the run's
// own report whole (own_report_ready) or free for the fault's own.
report_block the_report{};
std::size_t report_taken = 0;
volatile bool own_report_ready = false;
// A fault inside the end after a fault (only a broken handler could make one)
// ends at once with what was taken.
volatile bool fault_end_begun = false;

// Keeps the compiler from moving the block's stores past the flag that
// publishes it, as the signal handler on this thread sees them.
void fence() { __atomic_signal_fence(__ATOMIC_SEQ_CST); }

// Offers the bytes not yet taken, request after request, until all are taken
// or a request takes nothing. Each request and its count are one step that
// a fault cannot split, so a fault that finishes the report neither writes a
// byte twice nor leaves one out.
void offer_rest(const report_block& block, std::size_t& taken) {
  while (taken < block.length) {
    platform::hold_faults();
    const std::size_t left = block.length - taken;
    const std::size_t n = std::min(platform::write_to_error_descriptor(block.bytes.data() + taken, left), left);
    taken += n;
    platform::release_faults();
    // Nothing is left to tell a refusal to: this is the last channel.
    if (n == 0) return;
  }
}

// Appends what the block has room for of a text that holds no carriage
// return, as the report's own words and the pieces between the returns.
void put_plain(report_block& block, std::string_view text) {
  const std::size_t taken = std::min(text.size(), block.bytes.size() - block.length);
  std::copy_n(text.data(), taken, block.bytes.data() + block.length);
  block.length += taken;
}

// The report's own words go in as they stand: none holds a carriage return.
// Arrays of characters, not views: a static PIE relocates every pointer kept
// in its data at each start, report or not.
constexpr char report_opening[] = "\nraised ";
constexpr char message_separator[] = " : ";
constexpr char report_closing[] = "\n";
constexpr bool holds_no_return(std::string_view word) { return word.find('\r') == std::string_view::npos; }
static_assert(holds_no_return(report_opening) && holds_no_return(message_separator) && holds_no_return(report_closing));

void build_report(report_block& block, const failures::exception_occurrence& x) {
  block.length = 0;
  put_plain(block, report_opening);  // the line mark, then "raised "
  to_stderr(block, {x.id->full_name, x.id->name_length - 1});
  if (x.msg_length > 0) {
    put_plain(block, message_separator);
    to_stderr(block, {x.msg.data(), x.msg_length});
  }
  put_plain(block, report_closing);
}

// The copy of the occurrence that the report is made from, on the heap,
// then the end-of-run clean-up, in one region. The copy is null when the
// heap refuses it: the block already holds the report, so a refusal changes
// nothing of it, and the clean-up then runs in a region of its own. A file
// that fails to close is not reported: the report belongs to the failure
// that ended the run, and the clean-up, which runs once at most, is not
// taken up again.
failures::exception_occurrence* copy_then_clean_up() {
  failures::exception_occurrence* copy = nullptr;
  const bool done = failures::completes([&] {
    copy = new (storage::allocate(sizeof(failures::exception_occurrence))) failures::exception_occurrence;
    failures::save_occurrence(*copy, failures::current_occurrence());
    end_of_run_cleanup();
  });
  if (!done) static_cast<void>(failures::completes([] { end_of_run_cleanup(); }));
  return copy;
}

}  // namespace

void to_stderr(report_block& block, std::string_view text) {
  // Copied in pieces between the carriage returns, which the report leaves
  // out; a text without one (the usual case) is a single piece.
  for (;;) {
    const std::size_t piece = std::min(text.find('\r'), text.size());
    put_plain(block, {text.data(), piece});
    if (piece == text.size() || block.length == block.bytes.size()) return;
    text.remove_prefix(piece + 1);
  }
}

void write_to_stderr(const report_block& block) {
  std::size_t taken = 0;
  offer_rest(block, taken);
}

void unhandled_exception_terminate() {
  // A failure met after a normal end comes from the exit processing itself,
  // which must not be begun again inside itself.
  const bool exit_processing_begun = run_ending_normally();
  own_report_ready = false;
  fence();
  build_report(the_report, failures::current_occurrence());
  report_taken = 0;
  fence();
  own_report_ready = true;
  fence();
  failures::exception_occurrence* copy = copy_then_clean_up();
  // The writing, the release of the copy and the exit processing share one
  // region: a failure raised in any of them leaves the rest undone and ends
  // the process at once with the status of a failure, never with a second
  // report.
  static_cast<void>(failures::completes([&] {
    offer_rest(the_report, report_taken);
    // Given back so that a leak check of the ended run finds the heap empty.
    storage::release(copy);
    if (!exit_processing_begun) platform::exit_process(1);
  }));
  platform::end_at_once(1);
}

// GCOVR_EXCL_START signal death: runs only after a machine fault, whose end writes no counters (libgcov allocates; the heap may be half-made)
void terminate_after_fault(const failures::exception_data& kind, std::string_view fault_text) {
  if (!fault_end_begun) {
    fault_end_begun = true;
    if (!own_report_ready) {
      failures::fill_current(kind, fault_text);
      build_report(the_report, failures::current_occurrence());
      report_taken = 0;
    }
    offer_rest(the_report, report_taken);
  }
  platform::end_after_fault(1);
}
// GCOVR_EXCL_STOP

}  // namespace run
