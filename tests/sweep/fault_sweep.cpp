// Test-only tracer: runs a program under ptrace, steps it K instructions past
// the installation of its fault handlers and delivers a fault signal there,
// for every K of a stride; or runs it on a tiny stack. Each end is checked
// against what the program may do and counted; the summary goes to standard
// output, the status is 1 when any end was not foreseen.
//
//   vx_fault_sweep instructions PROGRAM DIR SIGNAL STRIDE [JOBS]
//     SIGNAL: segv, bus (the kernel's report of a faulting access, at address
//     16) or kill-segv, kill-bus (the same signals as kill sends them).
//   vx_fault_sweep tiny-stack PROGRAM DIR FROM_KIB TO_KIB RUNS
#include <signal.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/checker_output.h"

namespace {

constexpr int fault_signal_bits = (1 << (SIGSEGV - 1)) | (1 << (SIGBUS - 1)) | (1 << (SIGFPE - 1)) |
                                  (1 << (SIGILL - 1)) | (1 << (SIGTRAP - 1));
// A run takes milliseconds; one that takes this long is hung. Shorter for a
// full sweep of a program that hangs often (VX_SWEEP_SECONDS).
int seconds_per_run = 20;

struct end_seen {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1
  int signal = 0;   // the signal that ended it, or 0
  bool hung = false;
  bool before_k = false;  // ended before the K-th instruction: the sweep is over
};

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The captured outputs go to files: a traced child that writes more than a
// pipe holds must not wait on a tracer that does not read.
struct outputs {
  int out;
  int err;
};

int capture_file() {
  char name[] = "/tmp/vx_sweep_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) std::exit(3);
  unlink(name);
  return fd;
}

std::string contents(int fd) {
  lseek(fd, 0, SEEK_SET);
  std::string text = read_all(fd);
  close(fd);
  return text;
}

pid_t start(const char* program, const char* dir, outputs o, bool traced, long stack_kib, bool randomised) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (!randomised) personality(ADDR_NO_RANDOMIZE);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (stack_kib > 0) {
    const rlimit stack{static_cast<rlim_t>(stack_kib) * 1024, static_cast<rlim_t>(stack_kib) * 1024};
    if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(125);
  }
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  dup2(o.out, 1);
  dup2(o.err, 2);
  for (int fd = 3; fd < 64; ++fd) close(fd);
  if (chdir(dir) != 0) _exit(126);
  if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(124);
  execl(program, program, static_cast<char*>(nullptr));
  _exit(127);
}

unsigned long caught_signals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return std::stoul(line.substr(7), nullptr, 16);
  }
  return 0;
}

volatile sig_atomic_t alarm_rang = 0;
void on_alarm(int) { alarm_rang = 1; }

// waitpid that gives up when the run's time is over.
bool wait_for(pid_t pid, int& status) {
  for (;;) {
    if (waitpid(pid, &status, __WALL) == pid) return true;
    if (errno != EINTR || alarm_rang) return false;
  }
}

void finish(end_seen& e, int status) {
  if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
}

// Lets the tracee run to its end, with `pass` given first and every later
// signal passed on as it came (the traps of stepping and system calls not).
void run_to_end(pid_t pid, end_seen& e, int pass = 0) {
  int status = 0;
  for (;;) {
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
    if (!wait_for(pid, status)) {
      e.hung = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, __WALL);
      return;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      finish(e, status);
      return;
    }
    pass = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
    if (pass == SIGTRAP || pass == (SIGTRAP | 0x80)) pass = 0;
  }
}

struct injected {
  int signal;
  int code;  // si_code: > 0 the kernel's report of a fault, SI_USER as kill sends it
};

// Where each step of a run leads, recorded once by stepping it to its end:
// the instruction address at each stop (0: the stop at which the handlers
// are in place) and how many times the run has stood at that address by
// then. With it a position is reached by a breakpoint at its address, hit
// that many times, instead of stepping every instruction before it; the
// state reached is the same, the cost a few stops instead of K.
struct step_record {
  std::vector<std::uint64_t> address;
  std::vector<long> occurrence;
};

#if defined(__x86_64__)
std::uint64_t instruction_address(pid_t pid) {
  user_regs_struct regs{};
  ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
  return regs.rip;
}

void set_instruction_address(pid_t pid, std::uint64_t address) {
  user_regs_struct regs{};
  ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
  regs.rip = address;
  ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
}

// From the stop at which the handlers are in place to the stop before the
// instruction of the record's entry `to`; false when the run went elsewhere.
bool run_to_position(pid_t pid, const step_record& record, std::size_t to) {
  const std::uint64_t target = record.address[to];
  const long needed = record.occurrence[to];
  errno = 0;
  const long original = ptrace(PTRACE_PEEKTEXT, pid, reinterpret_cast<void*>(target), nullptr);
  if (errno != 0) return false;
  const long trap = (original & ~0xffL) | 0xcc;
  int status = 0;
  for (long hits = 0;;) {
    ptrace(PTRACE_POKETEXT, pid, reinterpret_cast<void*>(target), reinterpret_cast<void*>(trap));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    if (!wait_for(pid, status) || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) return false;
    if (instruction_address(pid) != target + 1) return false;
    ptrace(PTRACE_POKETEXT, pid, reinterpret_cast<void*>(target), reinterpret_cast<void*>(original));
    set_instruction_address(pid, target);
    if (++hits == needed) return true;
    ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
    if (!wait_for(pid, status) || !WIFSTOPPED(status)) return false;
  }
}
#endif

// k < 0: nothing is injected, the run goes on to its end once its handlers
// are in place (or ends before they are).
end_seen traced_run(const char* program, const char* dir, long k, injected what, long stack_kib = 0,
                    const step_record* record = nullptr) {
  end_seen e;
  const outputs o{capture_file(), capture_file()};
  alarm_rang = 0;
  alarm(static_cast<unsigned>(seconds_per_run));
  const pid_t pid = start(program, dir, o, true, stack_kib, stack_kib > 0);
  int status = 0;
  wait_for(pid, status);  // the stop at exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD));
  // To the first system-call stop at which all five handlers are in place.
  int pass = 0;
  while ((caught_signals(pid) & fault_signal_bits) != fault_signal_bits) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
    pass = 0;
    if (!wait_for(pid, status) || WIFEXITED(status) || WIFSIGNALED(status)) {
      e.before_k = true;
      finish(e, status);
      break;
    }
    // A signal before the handlers are in place (a fault of the start-up)
    // is passed on; a system-call stop or the exec's trap is not.
    const int stop = WSTOPSIG(status);
    if (stop != (SIGTRAP | 0x80) && stop != SIGTRAP) pass = stop;
  }
  if (k < 0 && !e.before_k) {
    run_to_end(pid, e);
    alarm(0);
    e.out = contents(o.out);
    e.err = contents(o.err);
    return e;
  }
  // One step at least: the signal is then given at a stop of the
  // instruction's own trap, where its siginfo is the one set here (at a
  // system-call stop the kernel would send it as its own).
  bool reached = false;
#if !defined(__x86_64__)
  static_cast<void>(record);  // stepped: breakpoints are written for x86-64
#else
  if (record != nullptr && !e.before_k) {
    const auto to = static_cast<std::size_t>(k) + 1;
    if (to >= record->address.size()) e.before_k = true;
    else reached = run_to_position(pid, *record, to);
    if (!e.before_k && !reached) {
      std::fprintf(stderr, "vx_fault_sweep: the run did not come to position %ld as recorded\n", k);
      std::exit(3);
    }
  }
#endif
  for (long step = 0; !reached && step <= k && !e.before_k; ++step) {
    ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
    if (!wait_for(pid, status)) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) e.before_k = true;
  }
  if (!e.before_k) {
    siginfo_t info{};
    info.si_signo = what.signal;
    info.si_code = what.code;
    if (what.code == SI_USER) {
      info.si_pid = getpid();
      info.si_uid = getuid();
    } else {
      info.si_addr = reinterpret_cast<void*>(std::uintptr_t{16});
    }
    ptrace(PTRACE_SETSIGINFO, pid, nullptr, &info);
    run_to_end(pid, e, what.signal);
  } else if (e.status < 0 && e.signal == 0 && !(WIFEXITED(status) || WIFSIGNALED(status))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, __WALL);
  }
  alarm(0);
  e.out = contents(o.out);
  e.err = contents(o.err);
  return e;
}

#if defined(__x86_64__)
// Steps the run from the stop at which its handlers are in place to its end.
step_record record_steps(const char* program, const char* dir) {
  step_record record;
  const outputs o{capture_file(), capture_file()};
  alarm_rang = 0;
  alarm(600);
  const pid_t pid = start(program, dir, o, true, 0, false);
  int status = 0;
  wait_for(pid, status);
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD));
  while ((caught_signals(pid) & fault_signal_bits) != fault_signal_bits) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    if (!wait_for(pid, status) || !WIFSTOPPED(status)) return record;
  }
  std::unordered_map<std::uint64_t, long> seen;
  for (;;) {
    const std::uint64_t address = instruction_address(pid);
    record.address.push_back(address);
    record.occurrence.push_back(++seen[address]);
    ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
    if (!wait_for(pid, status) || !WIFSTOPPED(status)) break;
  }
  alarm(0);
  close(o.out);
  close(o.err);
  return record;
}
#endif

end_seen plain_run(const char* program, const char* dir, long stack_kib, bool randomised) {
  end_seen e;
  const outputs o{capture_file(), capture_file()};
  alarm_rang = 0;
  alarm(static_cast<unsigned>(seconds_per_run));
  const pid_t pid = start(program, dir, o, false, stack_kib, randomised);
  int status = 0;
  if (!wait_for(pid, status)) {
    e.hung = true;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else {
    finish(e, status);
  }
  alarm(0);
  e.out = contents(o.out);
  e.err = contents(o.err);
  return e;
}

std::size_t reports_in(const std::string& err) {
  std::size_t n = 0;
  for (std::size_t at = err.find("\nraised "); at != std::string::npos; at = err.find("\nraised ", at + 1)) ++n;
  return n;
}

bool is_prefix(const std::string& part, const std::string& whole) { return whole.compare(0, part.size(), part) == 0; }

// The name of an end that was not foreseen, for the summary.
std::string unforeseen_name(const end_seen& e) {
  if (e.hung) return "hang";
  if (e.signal != 0) return "killed by signal " + std::to_string(e.signal);
  if (e.status == 1 && e.err.empty()) return "status 1, nothing on standard error";
  if (reports_in(e.err) > 1) return "two reports or more";
  if (e.status != 1) return "status " + std::to_string(e.status);
  return "another report";
}

struct tally {
  long positions = 0;
  long foreseen = 0;
  std::map<std::string, long> unforeseen;
  std::vector<std::string> examples;
};

void count(tally& t, bool ok, const end_seen& e, const std::string& where) {
  ++t.positions;
  if (ok) {
    ++t.foreseen;
    return;
  }
  const std::string name = unforeseen_name(e);
  ++t.unforeseen[name];
  if (t.examples.size() < 5) {
    std::ostringstream s;
    s << where << ": " << name << "; status " << e.status << ", signal " << e.signal << ", stderr \"";
    for (const char c : e.err) s << (c == '\n' ? std::string("\\n") : std::string(1, c));
    s << "\"";
    t.examples.push_back(s.str());
  }
}

int summary(const tally& t, const std::string& title) {
  std::printf("%s: %ld positions, %ld foreseen, %ld unforeseen\n", title.c_str(), t.positions, t.foreseen,
              t.positions - t.foreseen);
  for (const auto& [name, n] : t.unforeseen) std::printf("  %s: %ld\n", name.c_str(), n);
  for (const std::string& example : t.examples) std::printf("  e.g. %s\n", example.c_str());
  return t.positions > 0 && t.foreseen == t.positions ? 0 : 1;
}

injected injected_named(const std::string& name) {
  if (name == "segv") return {SIGSEGV, SEGV_MAPERR};
  if (name == "bus") return {SIGBUS, BUS_ADRERR};
  if (name == "kill-segv") return {SIGSEGV, SI_USER};
  if (name == "kill-bus") return {SIGBUS, SI_USER};
  std::fprintf(stderr, "vx_fault_sweep: unknown signal %s\n", name.c_str());
  std::exit(2);
}

// A real fault ends with status 1 and one whole report: the fault's, or the
// run's own when it was already making it. A signal sent as kill sends it
// takes its default action. Standard output is never more than the run's own.
bool foreseen_after(const end_seen& e, const end_seen& reference, injected what) {
  if (e.hung || !is_prefix(e.out, reference.out)) return false;
  const bool own_report = reference.status == 1 && e.err == reference.err;
  if (what.code == SI_USER) return e.signal == what.signal && (e.err.empty() || own_report);
  const std::string fault_report =
      checker_output::report(checker_output::program_error,
                             what.signal == SIGSEGV ? "EXCEPTION_ACCESS_VIOLATION" : "unhandled signal");
  return e.signal == 0 && e.status == 1 && (e.err == fault_report || own_report);
}

int sweep_instructions(const char* program, const char* dir, const std::string& signal_name, long stride, int jobs) {
  const injected what = injected_named(signal_name);
  const end_seen reference = plain_run(program, dir, 0, false);
  const step_record* record = nullptr;
#if defined(__x86_64__)
  // VX_SWEEP_STEPPING=1 steps every position from the start instead, the
  // slow way, against which the breakpoints can be checked.
  const char* stepping = std::getenv("VX_SWEEP_STEPPING");
  static step_record recorded;
  if (stepping == nullptr || std::strcmp(stepping, "1") != 0) {
    recorded = record_steps(program, dir);
    record = &recorded;
  }
#endif
  // Each job takes every jobs-th position of the stride and writes its
  // counts back through a pipe, one line per position.
  std::vector<std::pair<pid_t, int>> workers;
  for (int j = 0; j < jobs; ++j) {
    int ends[2];
    if (pipe(ends) != 0) return 3;
    const pid_t worker = fork();
    if (worker == 0) {
      close(ends[0]);
      FILE* back = fdopen(ends[1], "w");
      for (long k = static_cast<long>(j) * stride;; k += static_cast<long>(jobs) * stride) {
        const end_seen e = traced_run(program, dir, k, what, 0, record);
        if (e.before_k) break;
        const bool ok = foreseen_after(e, reference, what);
        std::string err;
        for (const char c : e.err) err += c == '\n' ? std::string("\\n") : std::string(1, c);
        std::fprintf(back, "%ld %d %d %d %d %s\n", k, ok ? 1 : 0, e.status, e.signal, e.hung ? 1 : 0, err.c_str());
      }
      fclose(back);
      _exit(0);
    }
    close(ends[1]);
    workers.push_back({worker, ends[0]});
  }
  tally t;
  for (const auto& [worker, fd] : workers) {
    std::istringstream lines(read_all(fd));
    close(fd);
    int status = 0;
    waitpid(worker, &status, 0);
    long k = 0;
    int ok = 0;
    end_seen e;
    int hung = 0;
    while (lines >> k >> ok >> e.status >> e.signal >> hung) {
      std::string err;
      std::getline(lines, err);
      e.hung = hung != 0;
      e.err.clear();
      for (std::size_t i = 1; i < err.size(); ++i) {
        if (err[i] == '\\' && i + 1 < err.size() && err[i + 1] == 'n') {
          e.err += '\n';
          ++i;
        } else {
          e.err += err[i];
        }
      }
      count(t, ok != 0, e, "K=" + std::to_string(k));
    }
  }
  return summary(t, std::string(program) + " in " + dir + ", " + signal_name + " every " + std::to_string(stride) +
                        " instructions");
}

// The same run on stacks of each size, address-space randomisation on: its
// own end, or the report of a stack overflow, and never anything else.
int sweep_tiny_stack(const char* program, const char* dir, long from_kib, long to_kib, long runs) {
  const end_seen reference = plain_run(program, dir, 0, true);
  const std::string overflow =
      checker_output::report(checker_output::storage_error, "stack overflow (or erroneous memory access)");
  tally t;
  long before_handlers = 0;
  for (long kib = from_kib; kib <= to_kib; ++kib) {
    for (long run = 0; run < runs; ++run) {
      const end_seen e = traced_run(program, dir, -1, {}, kib);
      // The C library's start-up, before the program's first instruction
      // of its own: no handler can be there yet.
      if (e.before_k) {
        ++before_handlers;
        continue;
      }
      const bool own = e.status == reference.status && e.signal == 0 && e.out == reference.out && e.err == reference.err;
      const bool overflowed = e.status == 1 && e.signal == 0 && e.err == overflow && is_prefix(e.out, reference.out);
      count(t, !e.hung && (own || overflowed), e, std::to_string(kib) + " KiB");
    }
  }
  std::printf("ended before the fault handlers were installed: %ld runs\n", before_handlers);
  return summary(t, std::string(program) + " in " + dir + ", stacks of " + std::to_string(from_kib) + " to " +
                        std::to_string(to_kib) + " KiB");
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction alarm_action {};
  alarm_action.sa_handler = on_alarm;
  sigaction(SIGALRM, &alarm_action, nullptr);  // no SA_RESTART: a wait that outlasts the run is cut short
  if (const char* seconds = std::getenv("VX_SWEEP_SECONDS"); seconds != nullptr && std::atoi(seconds) > 0) {
    seconds_per_run = std::atoi(seconds);
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "instructions" && argc >= 6) {
    return sweep_instructions(argv[2], argv[3], argv[4], std::atol(argv[5]), argc > 6 ? std::atoi(argv[6]) : 1);
  }
  if (mode == "tiny-stack" && argc == 7) {
    return sweep_tiny_stack(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]), std::atol(argv[6]));
  }
  std::fprintf(stderr, "usage: vx_fault_sweep instructions PROGRAM DIR SIGNAL STRIDE [JOBS]\n"
                       "       vx_fault_sweep tiny-stack PROGRAM DIR FROM_KIB TO_KIB RUNS\n");
  return 2;
}
