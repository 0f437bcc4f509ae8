// Machine faults on POSIX: signal handlers on an alternate stack, so that a
// stack overflow is caught too, end the run with the fault's report; the
// main stack's bounds, recorded at start, tell an overflow from the rest.
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/posix/disposition.h"

namespace platform {

namespace {

// The handler, the failure's kind and text and the one write of the report
// take a few hundred bytes; the room left is for the kernel's signal frame,
// which with the largest vector registers takes several KiB.
constexpr std::size_t alternate_stack_size = 64 * 1024;
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
fault_callback the_callback = nullptr;

// Where a fault counts as the main stack's overflow: from the lowest address
// the stack may grow down to, less the system's guard zone below it, up to
// its top. Both 0 until recorded.
std::uintptr_t overflow_zone_low = 0;
std::uintptr_t overflow_zone_top = 0;

// GCOVR_EXCL_START unrecorded: the fault handler's path ends by end_after_fault, which writes no counters (libgcov would allocate on a heap the fault may have broken); tests/e2e/faults_test.cpp runs each code
fault_code code_for(int signal_number, int si_code) {
  switch (signal_number) {
    case SIGSEGV:
#ifdef SEGV_BNDERR
      if (si_code == SEGV_BNDERR) return fault_code::array_bounds_exceeded;
#endif
      return fault_code::access_violation;
    case SIGBUS: return si_code == BUS_ADRALN ? fault_code::datatype_misalignment : fault_code::other;
    case SIGFPE:
      if (si_code == FPE_INTDIV) return fault_code::int_divide_by_zero;
      if (si_code == FPE_INTOVF) return fault_code::int_overflow;
      return fault_code::other;
    case SIGILL:
      return si_code == ILL_PRVOPC || si_code == ILL_PRVREG ? fault_code::priv_instruction : fault_code::other;
    case SIGTRAP: return si_code == TRAP_TRACE ? fault_code::single_step : fault_code::other;
    default: return fault_code::other;  // the handler is installed for the five fault signals alone
  }
}

// A trap taken with the alignment-check flag set leaves it set in the
// handler; the report must not fault on its own accesses. ARM64 user code
// has no such flag: only exclusive and atomic accesses check alignment
// there, and always.
void clear_alignment_check() {
#if defined(__x86_64__)
  __asm__ volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
#endif
}

// As if no handler had been installed: the disposition goes back to the
// default and the signal is raised again. It is not blocked here
// (SA_NODEFER), so its default action ends the process before raise returns.
void take_default_action(int signal_number) {
  set_disposition(signal_number, SIG_DFL);
  static_cast<void>(raise(signal_number));
}

void on_fault(int signal_number, siginfo_t* info, void* /*context*/) {
  // A code of 0 or less is a signal sent by a process (kill, sigqueue,
  // tgkill), not the kernel's report of an instruction that faulted.
  if (info->si_code <= 0) {
    take_default_action(signal_number);
    return;
  }
  clear_alignment_check();
  the_callback(code_for(signal_number, info->si_code), info->si_addr);
}
// GCOVR_EXCL_STOP

// One action, the same for every fault signal.
void install_handlers() {
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  // The handler never returns to a fault; the signal is not blocked in it
  // (SA_NODEFER), so a signal that it raises again acts at once.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : fault_signals) {
    static_cast<void>(sigaction(signal_number, &action, nullptr));  // fails only for a bad signal number
  }
}

// The alternate stack in a mapping of its own with an inaccessible page
// below it: a handler that overflows it faults there (and the process dies
// by the signal) instead of writing over whatever lies beneath. Null when
// no such mapping can be had.
void* map_alternate_stack(std::size_t page) {
  void* mapping = mmap(nullptr, page + alternate_stack_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  void* stack = static_cast<char*>(mapping) + page;
  if (mprotect(stack, alternate_stack_size, PROT_READ | PROT_WRITE) == 0) return stack;  // GCOVR_EXCL_BR_LINE broken kernel: making pages of a private anonymous mapping just made writable fails only without memory for the kernel's own tables
  static_cast<void>(munmap(mapping, page + alternate_stack_size));  // GCOVR_EXCL_LINE broken kernel: the mapping just made is known good, see above
  return nullptr;  // GCOVR_EXCL_LINE broken kernel: the protection refused, see above
}

void set_alternate_stack(std::size_t page) {
  stack_t stack{};
  stack.ss_sp = map_alternate_stack(page);
  stack.ss_size = alternate_stack_size;
  // Without an alternate stack only a stack overflow goes uncaught (the
  // kernel cannot push the handler's frame: death by SIGSEGV); the other
  // faults still are.
  if (stack.ss_sp != nullptr) static_cast<void>(sigaltstack(&stack, nullptr));
}

// Recorded once at start. The top: the page that holds the program's file
// name as the kernel put it at the very top of the main stack (the auxiliary
// vector's AT_EXECFN), or else the page of a local of the registering call.
// The stack grows down to its limit below its top, and the kernel keeps a
// guard gap beneath that (its stack_guard_gap, 256 pages unless set
// otherwise at boot), where an overflow faults. The kernel places no mapping
// of its own choosing there: the area for mappings begins lower by at least
// the limit and the gap. The list of mappings is not read: taking
// /proc/self/maps apart would cost more than all the rest of a run. A stack
// of no limit is given the 1 GiB below its top.
__attribute__((noinline)) void record_stack_bounds(std::uintptr_t page) {
  volatile char local = 0;
  const auto page_end = [page](std::uintptr_t address) { return (address | (page - 1)) + 1; };
  const auto file_name = static_cast<std::uintptr_t>(getauxval(AT_EXECFN));
  const std::uintptr_t top = std::max(page_end(reinterpret_cast<std::uintptr_t>(&local)), page_end(file_name));
  const std::uintptr_t guard_gap = 256 * page;
  rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
  static_cast<void>(getrlimit(RLIMIT_STACK, &limit));  // fails only for an unknown resource
  std::uintptr_t reach = std::uintptr_t{1} << 30;
  if (limit.rlim_cur != RLIM_INFINITY) reach = static_cast<std::uintptr_t>(limit.rlim_cur);
  overflow_zone_low = top > reach + guard_gap + page ? top - reach - guard_gap : page;
  overflow_zone_top = top;
}

sigset_t fault_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : fault_signals) sigaddset(&set, signal_number);
  return set;
}

}  // namespace

void prepare_fault_signals(fault_dispositions dispositions) {
  const sigset_t set = fault_signal_set();
  static_cast<void>(sigprocmask(SIG_UNBLOCK, &set, nullptr));  // fails only for a bad request
  if (dispositions == fault_dispositions::kept) return;
  for (const int signal_number : fault_signals) set_disposition(signal_number, SIG_DFL);
}

void register_fault_handler(fault_callback callback) {
  the_callback = callback;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  record_stack_bounds(page);
  set_alternate_stack(page);
  install_handlers();
}

bool is_stack_overflow_address(const void* address) {
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  return where >= overflow_zone_low && where < overflow_zone_top;
}

void hold_faults() {
  const sigset_t set = fault_signal_set();
  static_cast<void>(sigprocmask(SIG_BLOCK, &set, nullptr));
}

void release_faults() {
  const sigset_t set = fault_signal_set();
  static_cast<void>(sigprocmask(SIG_UNBLOCK, &set, nullptr));
}

// A coverage build writes no counters here: after a fault the heap may be
// half-made, and libgcov allocates as it writes.
void end_after_fault(int status) { _exit(status); }  // GCOVR_EXCL_LINE unrecorded: the end of a fault's run, which writes no counters, as said above

}  // namespace platform
