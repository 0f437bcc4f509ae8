// The fault program's needs on POSIX: an address-space cap, descriptors, a
// replaced stderr, faults while the run ends, and a sandbox's system-call filter.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/faults/child_system.h"

#include "check/vx_h308d2e5.h"
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "platform/platform.h"
#include "tests/faults/faulting_heap.h"
#include "text_io/text_io_impl.h"

namespace child_system {

namespace {

// Makes the stack pages that raising and reporting will use part of the
// address space before the address space is capped.
__attribute__((noinline)) void touch_stack() {
  volatile char pages[256 * 1024];
  for (std::size_t i = 0; i < sizeof pages; i += 1024) pages[i] = 1;
}

}  // namespace

const char* const empty_file_name = "/dev/null";

void cap_address_space(std::size_t headroom) {
  touch_stack();
  unsigned long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) std::exit(3);
  std::fclose(statm);
  const rlim_t used = static_cast<rlim_t>(pages) * 4096;
  const rlimit cap{used + headroom, used + headroom};
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::exit(3);
}

void close_descriptor_under(std::FILE* stream) {
  if (::close(fileno(stream)) != 0) std::exit(3);
}

namespace {

// A failure whose report meets a fault inside the C library: the standard
// error stream is replaced by one that is no stream at all, whose descriptor
// cannot be looked up. Status 4 where the C library's standard streams are
// constants (musl): nothing of the program's can stand in for them there.
void fault_in_report() {
  text_io::put_line("before the failure");
#if VX_STANDARD_STREAMS_ASSIGNABLE
  stderr = reinterpret_cast<std::FILE*>(std::uintptr_t{16});
#else
  std::exit(4);
#endif
  failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:2 explicit raise");
}

// Tells, by a line on standard output, whether the exit processing ran on.
void exit_routine_marker() {
  constexpr char line[] = "exit routine ran\n";
  static_cast<void>(::write(1, line, sizeof line - 1));  // the test reads its absence
}

// The report's copy meets a fault inside the heap: the report is the first
// failure's own, and no exit routine runs after it.
void fault_in_report_copy() {
  text_io::put_line("before the failure");
  if (std::atexit(exit_routine_marker) != 0) std::exit(3);
  faulting_heap::fault_on_next_allocation();
  failures::raise_exception(failures::CONSTRAINT_ERROR, "fault_child:4 explicit raise");
}

// The fault comes while the C library writes to standard error, the very
// stream of the report; the report does not go through it.
const char* volatile bad_text = reinterpret_cast<const char*>(std::uintptr_t{16});
__attribute__((noinline, no_sanitize("undefined"))) void fault_in_stderr_write() {
  if (std::fprintf(stderr, "%s", bad_text) < 0) std::exit(3);
}

volatile int depth_sink = 0;

// A region around a stack overflow does not take it: a machine fault ends
// the run with its report at once, so the line after the region never comes.
void two_stack_overflows() {
  if (failures::completes([] { depth_sink = overflow_the_stack(); })) std::exit(3);
  text_io::put_line("first overflow handled");
  depth_sink = overflow_the_stack();
}

// A filter as container sandboxes set: the named calls refused with EPERM
// (or, for the status query of one descriptor, with EIO), every other call
// allowed. Status 4 where the filter cannot be set (an emulator that keeps
// system calls to itself).
void set_filter(sock_filter* program, std::size_t length) {
  const sock_fprog filter{static_cast<unsigned short>(length), program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    std::exit(4);
  }
}

void refuse_calls(long first, long second) {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(first), 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(second), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  set_filter(program, sizeof program / sizeof program[0]);
}

void stack_overflow_in_sandbox() {
  refuse_calls(SYS_process_vm_readv, SYS_pipe2);
  char byte = 0;
  const char source = 1;
  iovec local{&byte, 1};
  iovec remote{const_cast<char*>(&source), 1};
  int ends[2];
  // Status 3 when the filter does not refuse the calls.
  if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != -1 || errno != EPERM) std::exit(3);
  if (pipe2(ends, O_CLOEXEC) != -1 || errno != EPERM) std::exit(3);
  depth_sink = overflow_the_stack();
}

}  // namespace

// Only the fstat form (fstat, or fstatat of an empty path as the C library
// makes it) of those descriptors; not a query by name, whose directory is
// AT_FDCWD, far above any of them.
void fail_status_queries(unsigned first, unsigned last) {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef SYS_fstat
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fstat, 1, 0),
#else
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_newfstatat, 1, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_newfstatat, 0, 4),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, first, 0, 2),
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, last, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  set_filter(program, sizeof program / sizeof program[0]);
}

void refuse_opening() {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef SYS_open
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 1, 0),
#else
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 1, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  set_filter(program, sizeof program / sizeof program[0]);
}

// The protection and the flags are the mapping's third and fourth
// arguments; the low word of each holds them all.
void refuse_inaccessible_mappings() {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PROT_NONE, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[3])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, MAP_PRIVATE | MAP_ANONYMOUS, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOMEM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  set_filter(program, sizeof program / sizeof program[0]);
}

namespace {

// The descriptors the program opens (a tool that runs it, such as valgrind,
// keeps its own far above) refuse their status query; the check run then
// runs on the example descriptor in the current directory.
void status_query_fails() {
  fail_status_queries(3, 63);
  check::vx_h308d2e5();
}

// Whether a byte can be read, asked of the kernel: it copies the byte into
// a pipe, or fails the write with EFAULT, and nothing faults.
bool readable(const char* address) {
  int ends[2];
  if (pipe(ends) != 0) std::exit(3);
  const bool taken = write(ends[1], address, 1) == 1;
  static_cast<void>(close(ends[0]));
  static_cast<void>(close(ends[1]));
  return taken;
}

// Whether the alternate signal stack in place has an inaccessible page just
// below it, or whether there is none, told on standard output; the run then
// ends normally.
void tell_alternate_stack_guard() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0) std::exit(3);
  if ((current.ss_flags & SS_DISABLE) != 0) {
    text_io::put_line("no alternate stack");
    return;
  }
  const char* lowest = static_cast<const char*>(current.ss_sp);
  const bool guarded = readable(lowest) && !readable(lowest - 1);
  text_io::put_line(guarded ? "guarded" : "not guarded");
}

// Whether the address ARGUMENT MiB below a local of this call counts as the
// main stack's overflow, told on standard output; the run then ends normally.
void tell_stack_zone(std::string_view argument) {
  std::uint64_t mebibytes = 0;
  if (std::from_chars(argument.data(), argument.data() + argument.size(), mebibytes).ec != std::errc{}) std::exit(3);
  volatile char local = 0;
  const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(&local) & ~std::uintptr_t{15};
  const void* address = reinterpret_cast<const void*>(here - (std::uintptr_t{mebibytes} << 20));
  text_io::put_line(platform::is_stack_overflow_address(address) ? "stack" : "not stack");
}

}  // namespace

// Every fault POSIX can make is one the portable program makes; these are
// the ends that only POSIX can stage.
// A fault signal with the code a kernel gives, "SIGNAL:CODE", queued by the
// process to itself: only a process itself may send a code above 0, so the
// handler meets it as it meets the kernel's report of a fault of that kind,
// which reads the signal, the code and the address alone. Some codes no
// processor of the builds raises (FPE_INTOVF: x86-64 has no INTO; floating
// point traps stay masked).
void queued_fault(std::string_view argument) {
  char text[32] = {};
  if (argument.size() >= sizeof text) std::exit(3);
  argument.copy(text, argument.size());
  char* colon = nullptr;
  const int signal_number = static_cast<int>(std::strtol(text, &colon, 10));
  if (*colon != ':') std::exit(3);
  siginfo_t info{};
  info.si_signo = signal_number;
  info.si_code = static_cast<int>(std::strtol(colon + 1, nullptr, 10));
  info.si_addr = reinterpret_cast<void*>(std::uintptr_t{0x10});
  text_io::put_line("before the fault");
  if (syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), signal_number, &info) != 0) std::exit(3);
  std::exit(4);  // the handler ends the run before the call returns
}

void make_system_fault(std::string_view mode, std::string_view argument) {
  if (mode == "queued-fault") queued_fault(argument);
  else if (mode == "fault-in-report") fault_in_report();
  else if (mode == "fault-in-report-copy") fault_in_report_copy();
  else if (mode == "fault-in-stderr-write") fault_in_stderr_write();
  else if (mode == "two-stack-overflows") two_stack_overflows();
  else if (mode == "stack-overflow-without-process-vm-readv") stack_overflow_in_sandbox();
  else if (mode == "alternate-stack-guard") tell_alternate_stack_guard();
  else if (mode == "stack-zone") tell_stack_zone(argument);
  else if (mode == "status-query-fails") status_query_fails();
}

}  // namespace child_system
