// Machine faults on POSIX: signal handlers on an alternate stack, so that a
// stack overflow is caught too, raise the failure at the point of the fault.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <initializer_list>

#include "platform/platform.h"

namespace platform {

namespace {

// Large enough for the handler, the raise and the report.
constexpr std::size_t alternate_stack_size = 64 * 1024;
fault_callback the_callback = nullptr;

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
    default: return fault_code::other;
  }
}

// A trap taken with the alignment-check flag set leaves it set in the
// handler; the raise and the report must not fault on their own accesses.
// ARM64 user code has no such flag: only exclusive and atomic accesses check
// alignment there, and always.
void clear_alignment_check() {
#if defined(__x86_64__)
  __asm__ volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
#endif
}

void on_fault(int signal_number, siginfo_t* info, void* /*context*/) {
  clear_alignment_check();
  // The failure leaves the handler by a jump to its region, never by
  // sigreturn; the signal is not blocked (SA_NODEFER), so the next fault is
  // caught as well.
  the_callback(code_for(signal_number, info->si_code), info->si_addr);
}

void install(int signal_number) {
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  static_cast<void>(sigaction(signal_number, &action, nullptr));  // fails only for a bad signal number
}

// The alternate stack in a mapping of its own with an inaccessible page
// below it: a handler that overflows it faults there (and the process dies
// by the signal) instead of writing over whatever lies beneath. Null when
// no such mapping can be had.
void* map_alternate_stack() {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* mapping = mmap(nullptr, page + alternate_stack_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  void* stack = static_cast<char*>(mapping) + page;
  if (mprotect(stack, alternate_stack_size, PROT_READ | PROT_WRITE) == 0) return stack;
  static_cast<void>(munmap(mapping, page + alternate_stack_size));  // the mapping just made is known good
  return nullptr;
}

void set_alternate_stack() {
  stack_t stack{};
  stack.ss_sp = map_alternate_stack();
  stack.ss_size = alternate_stack_size;
  // Without an alternate stack only a stack overflow goes uncaught; the other faults still are.
  if (stack.ss_sp != nullptr) static_cast<void>(sigaltstack(&stack, nullptr));
}

}  // namespace

void register_fault_handler(fault_callback callback) {
  the_callback = callback;
  set_alternate_stack();
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) install(signal_number);
}

}  // namespace platform
