// Machine faults on POSIX: signal handlers on an alternate stack, so that a
// stack overflow is caught too, end the run with the fault's report; the
// main stack's bounds, recorded at start, tell an overflow from the rest.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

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
// handler; the report must not fault on its own accesses. ARM64 user code
// has no such flag: only exclusive and atomic accesses check alignment
// there, and always.
void clear_alignment_check() {
#if defined(__x86_64__)
  __asm__ volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
#endif
}

void set_disposition(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  static_cast<void>(sigaction(signal_number, &action, nullptr));  // fails only for a bad signal number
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

void install(int signal_number) {
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  // The handler never returns to a fault; the signal is not blocked in it
  // (SA_NODEFER), so a signal that it raises again acts at once.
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
  // Without an alternate stack only a stack overflow goes uncaught (the
  // kernel cannot push the handler's frame: death by SIGSEGV); the other
  // faults still are.
  if (stack.ss_sp != nullptr) static_cast<void>(sigaltstack(&stack, nullptr));
}

// The mappings of the process as /proc/self/maps lists them, read with
// plain read requests into a fixed buffer (no stream, no allocation) and
// taken apart a byte at a time: the one holding `anchor` (the main stack),
// and the highest end of an accessible mapping below it, which the stack
// cannot grow past. An inaccessible one (a guard) is no bound: the stack
// grows up to it and faults inside it.
struct stack_mapping {
  bool found;
  std::uintptr_t top;
  std::uintptr_t bound_below;
};

struct maps_reader {
  std::uintptr_t anchor;
  stack_mapping result{};
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  int field = 0;  // 0 start, 1 end, 2 the permissions, 3 the rest of the line
  bool accessible = false;

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  void line_done() {
    if (start <= anchor && anchor < end) {
      result.found = true;
      result.top = end;
    } else if (end <= anchor && accessible) {
      result.bound_below = std::max(result.bound_below, end);
    }
  }

  void take(char c) {
    if (c == '\n') {
      if (field >= 2) line_done();
      start = end = 0;
      field = 0;
      accessible = false;
      return;
    }
    const int digit = hex_digit(c);
    if (field == 0 && digit >= 0) start = start * 16 + static_cast<std::uintptr_t>(digit);
    else if (field == 0 && c == '-') field = 1;
    else if (field == 1 && digit >= 0) end = end * 16 + static_cast<std::uintptr_t>(digit);
    else if (field == 1 && c == ' ') field = 2;
    else if (field == 2 && c != ' ') {
      accessible = accessible || c == 'r' || c == 'w' || c == 'x';
    } else if (field == 2) {
      field = 3;
    }
  }
};

stack_mapping find_stack_mapping(std::uintptr_t anchor) {
  maps_reader reader{anchor};
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  // Small: the run may start on a stack of a few KiB, and this read comes
  // before the handlers can report its overflow.
  char buffer[256];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // the end, or a read that failed: what was read serves
    for (ssize_t i = 0; i < n; ++i) reader.take(buffer[i]);
  }
  static_cast<void>(close(fd));  // read-only: nothing to lose
  return reader.result;
}

// Recorded once at start, from the address of a local of the registering
// call (on the main stack, near its top), the stack's limit and the list of
// mappings. Without /proc the top is the local's page, and a stack of no
// limit is given the 1 GiB below it.
__attribute__((noinline)) void record_stack_bounds() {
  volatile char local = 0;
  const auto anchor = reinterpret_cast<std::uintptr_t>(&local);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // The kernel keeps this gap between a growing stack and the mapping below
  // (its stack_guard_gap, 256 pages unless set otherwise at boot).
  const std::uintptr_t guard_gap = 256 * page;
  const stack_mapping mapping = find_stack_mapping(anchor);
  const std::uintptr_t top = mapping.found ? mapping.top : (anchor | (page - 1)) + 1;
  rlimit limit{};
  const bool limited = getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  std::uintptr_t reach = std::uintptr_t{1} << 30;
  if (limited) reach = static_cast<std::uintptr_t>(limit.rlim_cur);
  else if (mapping.found) reach = top;
  const std::uintptr_t low = top > reach + guard_gap ? top - reach - guard_gap : page;
  overflow_zone_low = std::max({low, mapping.bound_below, page});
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
  record_stack_bounds();
  set_alternate_stack();
  for (const int signal_number : fault_signals) install(signal_number);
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

void end_after_fault(int status) { _exit(status); }

}  // namespace platform
