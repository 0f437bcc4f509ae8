// A test-only program on the same run-time layer that makes one real machine
// fault, or raises one chosen failure, named by its first argument, inside the
// run's lifecycle. What differs between systems is in child_system.h.
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "check/vx_h308d2e5.h"
#include "failures/exception_data.h"
#include "run/lifecycle.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "storage/storage.h"
#include "platform/platform.h"
#include "tests/faults/child_system.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace {

std::string_view chosen;
std::string_view chosen_kind;     // second argument: the kind of "raise", or a fault's argument
std::string_view chosen_message;  // third argument of "raise"

// Kept out of line and behind volatile data so that the compiler can neither
// fold the faults away nor prove that these functions never throw; and left
// unchecked by the undefined-behaviour sanitizer, which would report the bad
// access or division itself before the machine could fault.
__attribute__((noinline, no_sanitize("undefined"))) int read_through(const volatile int* p) { return *p; }

// Both operands volatile: a constant dividend lets the compiler replace the
// division by comparisons.
volatile int zero = 0;
volatile int dividend = 1;
__attribute__((noinline, no_sanitize("undefined"))) int divide() { return dividend / zero; }

volatile int depth_sink = 0;
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  depth_sink = frame[0];
  return recurse(depth + 1) + frame[depth % 2];
}

// --- faults whose instruction differs between processors (x86-64, ARM64) ---

// ARM64 traps no misaligned ordinary load or store; a load-exclusive always
// checks alignment, and the kernel answers with SIGBUS (BUS_ADRALN).
#if defined(__aarch64__)
__attribute__((noinline)) int misaligned_exclusive_read() {
  alignas(8) static volatile char bytes[16] = {};
  const volatile char* odd = bytes + 1;
  unsigned value = 0;
  __asm__ volatile("ldxr %w0, [%1]\n\tclrex" : "=r"(value) : "r"(odd) : "memory");
  return static_cast<int>(value);
}
#endif

// An instruction that the processor does not define: SIGILL. GCC's trap
// builtin is one on x86-64 (ud2) but a breakpoint on ARM64 (brk).
__attribute__((noinline)) void illegal_instruction() {
#if defined(__aarch64__)
  __asm__ volatile("udf #0");
#else
  __builtin_trap();
#endif
}

// A breakpoint instruction: SIGTRAP.
__attribute__((noinline)) void breakpoint_instruction() {
#if defined(__aarch64__)
  __asm__ volatile("brk #0");
#elif defined(__x86_64__)
  __asm__ volatile("int3");
#endif
}

// ARM64 has no trap for an integer division by zero: the quotient is 0 and
// the run goes on, so the quotient is written out.
void put_quotient(int quotient) {
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%d / 0 = %d", dividend, quotient);
  text_io::put_line(std::string_view(line, static_cast<std::size_t>(length)));
}

// --- end of the processor faults ---

// x86 traps a misaligned access only while the alignment-check flag is set.
__attribute__((noinline)) int misaligned_read() {
#if defined(__x86_64__)
  alignas(8) static volatile char bytes[16] = {};
  __asm__ volatile("pushfq\n\torq $0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
  const int value = *reinterpret_cast<volatile const int*>(bytes + 1);
  __asm__ volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
  return value;
#elif defined(__aarch64__)
  return misaligned_exclusive_read();
#else
  return 0;
#endif
}

// The kinds that "raise" can name, by printed name.
const failures::exception_data* kind_named(std::string_view name) {
  using namespace failures;
  static const std::array<const exception_data*, 15> kinds = {
      &CONSTRAINT_ERROR, &NUMERIC_ERROR, &PROGRAM_ERROR, &STORAGE_ERROR, &TASKING_ERROR,
      &ABORT_SIGNAL,     &STATUS_ERROR,  &MODE_ERROR,    &NAME_ERROR,    &USE_ERROR,
      &DEVICE_ERROR,     &END_ERROR,     &DATA_ERROR,    &LAYOUT_ERROR,  &check::PROBLEME};
  for (const exception_data* kind : kinds) {
    if (name == std::string_view(kind->full_name, kind->name_length - 1)) return kind;
  }
  std::fputs("fault_child: unknown kind\n", stderr);
  std::exit(2);
}

// "raise KIND MESSAGE": one line on standard output, then that failure.
void raise_chosen() {
  text_io::put_line("before the failure");
  failures::raise_exception(*kind_named(chosen_kind), chosen_message);
}

// A failure passed through a region that saves it, raises and handles another
// failure while releasing, then raises the saved copy again.
void reraise_saved() {
  text_io::put_line("before the failure");
  if (failures::completes([] { failures::raise_exception(failures::NAME_ERROR, "s-fileio:889"); })) return;
  failures::exception_occurrence passing{};
  failures::save_occurrence(passing, failures::current_occurrence());
  const bool completed = failures::completes(
      [] { failures::raise_exception(failures::DATA_ERROR, "a-tiinio:71 instantiated at vx_h308d2e5:21"); });
  if (!completed && !failures::is_current(failures::DATA_ERROR)) failures::pass_on();
  failures::reraise_occurrence_no_defer(passing);
}

// One block larger than all the address space left.
void exhaust_heap_at_once() {
  text_io::put_line("before the failure");
  child_system::cap_address_space(16 * 1024 * 1024);
  static_cast<void>(storage::allocate(std::size_t{1} << 30));
}

// The blocks taken, each holding the one taken before it, so that they stay
// reachable to the end rather than lost.
void* last_block = nullptr;
void take_block(std::size_t size) {
  void* block = storage::allocate(size);
  std::memcpy(block, &last_block, sizeof last_block);
  last_block = block;
}

// Every block the heap can give, from 1 MiB halving down to the smallest block
// of the C library (8 bytes take one), each exhaustion handled; the last one
// is left unhandled, so that it is raised and reported with no heap left.
void exhaust_heap_fully() {
  text_io::put_line("before the failure");
  child_system::cap_address_space(16 * 1024 * 1024);
  for (std::size_t size = 1024 * 1024; size > sizeof last_block; size /= 2) {
    static_cast<void>(failures::completes([size] {
      for (;;) take_block(size);
    }));
    if (!failures::is_current(failures::STORAGE_ERROR)) failures::pass_on();
  }
  for (;;) take_block(sizeof last_block);
}

// Opens a file and takes its descriptor away, so that the end-of-run
// clean-up's close of it fails.
void leave_open_a_file_that_fails_to_close() {
  static text_io::file_type left_open = nullptr;
  text_io::open(left_open, text_io::file_mode::in_file, child_system::empty_file_name, "");
  child_system::close_descriptor_under(left_open->stream);
}

// A normal end whose clean-up fails.
void close_fails_at_end() {
  text_io::put_line("before the failure");
  leave_open_a_file_that_fails_to_close();
}

// A failure that the clean-up's own failure must not replace.
void close_fails_after_failure() {
  text_io::put_line("before the failure");
  leave_open_a_file_that_fails_to_close();
  failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:1 explicit raise");
}

// Invalid accesses inside the C library's own code, at addresses in the
// first page, never mapped. The pointers pass through volatile data, so that
// the compiler cannot see them null, and the undefined-behaviour sanitizer's
// null-argument check is left out, so that the call is made.
const char* volatile null_text = nullptr;
char* volatile null_buffer = nullptr;
const char* volatile bad_text = reinterpret_cast<const char*>(std::uintptr_t{16});

__attribute__((noinline, no_sanitize("undefined"))) void strlen_of_null() {
  depth_sink = static_cast<int>(std::strlen(null_text));
}

__attribute__((noinline, no_sanitize("undefined"))) void memcpy_from_null() {
  char buffer[64];
  std::memcpy(buffer, null_text, sizeof buffer);
  depth_sink = buffer[0];
}

__attribute__((noinline, no_sanitize("undefined"))) void memcpy_to_null() {
  const char buffer[64] = {};
  std::memcpy(null_buffer, buffer, sizeof buffer);
}

// The fault comes while the C library holds standard output's lock, which
// the rest of the run and the exit processing then meet again.
__attribute__((noinline, no_sanitize("undefined"))) void printf_of_bad_string() {
  depth_sink = std::printf("%s", bad_text);
}

// An exit routine that faults, met by the exit processing after the report.
void fault_in_exit_routine() { depth_sink = read_through(nullptr); }

void fault_at_exit_after_failure() {
  text_io::put_line("before the failure");
  if (std::atexit(fault_in_exit_routine) != 0) std::exit(3);
  failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:3 explicit raise");
}

// A fault inside the C library's stream code (holding standard output's
// lock) in an exit routine, once the report of a failure was written.
void printf_at_exit() { printf_of_bad_string(); }

void stream_fault_at_exit_after_failure() {
  text_io::put_line("before the failure");
  if (std::atexit(printf_at_exit) != 0) std::exit(3);
  failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:5 explicit raise");
}

// Registered first, so run last: its line tells whether the exit processing
// went on after the fault.
void exit_routine_marker() { static_cast<void>(std::fputs("exit routine ran\n", stdout)); }

void fault_at_exit_after_normal_end() {
  text_io::put_line("before the end");
  if (std::atexit(exit_routine_marker) != 0 || std::atexit(fault_in_exit_routine) != 0) std::exit(3);
}

// A failure raised in an exit routine after a normal end: its report is
// written once, and the exit processing, begun already, is not begun again:
// the run ends at once, so the routine registered before it never runs.
void raise_in_exit_routine() { failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:6 explicit raise"); }

void raise_at_exit_after_normal_end() {
  text_io::put_line("before the end");
  if (std::atexit(exit_routine_marker) != 0 || std::atexit(raise_in_exit_routine) != 0) std::exit(3);
}

// --- faults whose outcome the Windows fault table checks ---------------------

// A stack overflow inside a region: the region does not take it, the run
// ends at the first overflow with its report, and the line never comes.
void overflow_twice() {
  if (failures::completes([] { depth_sink = recurse(0); })) return;
  if (!failures::is_current(failures::STORAGE_ERROR)) failures::pass_on();
  text_io::put_line("first overflow handled");
  depth_sink = recurse(0);
}

// --- end of the faults whose outcome the Windows fault table checks ----------

void make_fault() {
  if (chosen == "null-read") depth_sink = read_through(nullptr);
  else if (chosen == "odd-address-read") depth_sink = read_through(reinterpret_cast<const int*>(std::uintptr_t{1}));
  else if (chosen == "divide-by-zero") put_quotient(divide());
  else if (chosen == "stack-overflow") depth_sink = recurse(0);
  else if (chosen == "misaligned") depth_sink = misaligned_read();
  else if (chosen == "illegal-instruction") illegal_instruction();
  else if (chosen == "breakpoint-instruction") breakpoint_instruction();
  else if (chosen == "raise") raise_chosen();
  else if (chosen == "reraise-saved") reraise_saved();
  else if (chosen == "heap-exhausted") exhaust_heap_at_once();
  else if (chosen == "heap-exhausted-fully") exhaust_heap_fully();
  else if (chosen == "close-fails-at-end") close_fails_at_end();
  else if (chosen == "close-fails-after-failure") close_fails_after_failure();
  else if (chosen == "strlen-of-null") strlen_of_null();
  else if (chosen == "memcpy-from-null") memcpy_from_null();
  else if (chosen == "memcpy-to-null") memcpy_to_null();
  else if (chosen == "printf-of-bad-string") printf_of_bad_string();
  else if (chosen == "fault-at-exit-after-failure") fault_at_exit_after_failure();
  else if (chosen == "fault-at-exit-after-normal-end") fault_at_exit_after_normal_end();
  else if (chosen == "raise-at-exit-after-normal-end") raise_at_exit_after_normal_end();
  else if (chosen == "stream-fault-at-exit-after-failure") stream_fault_at_exit_after_failure();
  else if (chosen == "stack-overflow-twice") overflow_twice();
  else child_system::make_system_fault(chosen, chosen_kind);
}

}  // namespace

int child_system::overflow_the_stack() { return recurse(0); }

int main(int argc, char** argv) {
  platform::prepare_fault_signals(platform::fault_dispositions::kept);
  if (argc > 1) chosen = argv[1];
  if (argc > 2) chosen_kind = argv[2];
  if (argc > 3) chosen_message = argv[3];
  // Before the start-up of the standard files, which query standard output.
  if (chosen == "standard-status-query-fails") child_system::fail_status_queries(1, 1);
  // Before the fault handler records the stack's bounds from /proc/self/maps.
  if (chosen == "stack-overflow-without-opening") {
    child_system::refuse_opening();
    chosen = "stack-overflow";
  }
  // Before the fault handler maps its alternate stack: the mode given second, without one.
  if (chosen == "without-alternate-stack") {
    child_system::refuse_inaccessible_mappings();
    chosen = chosen_kind;
  }
  // Before the lifecycle installs the report: no region, no action.
  if (chosen == "raise-before-the-lifecycle") failures::raise_exception(failures::PROGRAM_ERROR, "too early");
  static constexpr run::main_procedure initializers[] = {text_io::initialize};
  const int status = run::run_main({initializers, 1}, make_fault);
  platform::end_normally(status);
}
