// Runs a program with one system call refused by a seccomp filter, as a
// sandbox or a system short of resources would: refusing_launcher CALL
// PROGRAM [ARG]... Status 4 where the filter cannot be set, or the
// descriptors past 2 cannot be closed for a row that needs it.
//
// The program itself is entered through execveat, which the filter lets
// through, so that a refused execve is only ever one of the program's own.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The first descriptor that only the program's own pipes reach: 0 to 2 are
// the standard streams, 3 the null device that it opens at once (and the
// one the loader reads libraries through before), 4 a directory entered.
constexpr unsigned first_pipe_descriptor = 5;

// The descriptors a refusal of a read or a write applies to.
// (read_only_cloexec: an open for reading alone, close-on-exec, as of the null device;
// status: the status of the open descriptor `equal`, however the C library asks it.)
enum class on_descriptors { any, pipes, input, output, read_only_cloexec, status };

struct refusal_row {
  const char* name;
  long call;
  int error;  // 0: the call returns 0 having done nothing
  on_descriptors only = on_descriptors::any;
  // 0 or more: refused only when that argument of the call is `equal`.
  int argument = -1;
  unsigned equal = 0;
};

#ifdef SYS_dup2
constexpr long dup2_call = SYS_dup2;
#else
constexpr long dup2_call = SYS_dup3;  // the C library's dup2, where the kernel has no dup2 of its own
#endif

const refusal_row refusals[] = {
    {"clone3", SYS_clone3, EAGAIN},
    // clone3 absent, as on older kernels: the C library falls back to clone.
    {"clone3-absent", SYS_clone3, ENOSYS},
    {"clone", SYS_clone, EAGAIN},
    {"execve", SYS_execve, ENOMEM},
    {"execve-e2big", SYS_execve, E2BIG},
    {"waitid", SYS_waitid, ECHILD},
    {"wait4", SYS_wait4, ECHILD},
    {"read", SYS_read, EIO, on_descriptors::pipes},
    // A sandbox that forbids pipes, and a system out of open files.
    {"pipe2", SYS_pipe2, EPERM},
    {"pipe2-enfile", SYS_pipe2, ENFILE},
    {"read-input", SYS_read, EIO, on_descriptors::input},
    // A standard input made non-blocking by another of its readers, which took what the wait saw.
    {"read-input-eagain", SYS_read, EAGAIN, on_descriptors::input},
    {"write-output", SYS_write, EIO, on_descriptors::output},
    {"write-output-nothing", SYS_write, 0, on_descriptors::output},
    // A standard output made non-blocking by another of its writers, which filled what the wait saw free.
    {"write-output-eagain", SYS_write, EAGAIN, on_descriptors::output},
    {"ppoll", SYS_ppoll, ENOMEM},
    // A poll of two descriptors, standard input unwatched and standard
    // output: the wait for standard output alone.
    {"ppoll-output-alone", SYS_ppoll, ENOMEM, on_descriptors::any, 1, 2},
    // openat2 unknown to an older kernel or refused by a sandbox's filter, in
    // each way that they say so.
    {"openat2-enosys", SYS_openat2, ENOSYS},
    {"openat2-eperm", SYS_openat2, EPERM},
    {"openat2-einval", SYS_openat2, EINVAL},
    {"openat2-e2big", SYS_openat2, E2BIG},
#ifdef SYS_poll
    // Whether standard output takes more not told: poll(2), which the
    // companion calls for that alone (its wait is ppoll's).
    {"poll", SYS_poll, ENOMEM},
#endif
    // A sandbox that lets the kernel follow a link but not this process read it.
    {"readlinkat", SYS_readlinkat, EPERM},
    // The processors this process may run on not told, as by a sandbox.
    {"sched_getaffinity", SYS_sched_getaffinity, EPERM},
    // The null device refused: a sandbox without /dev/null to read.
    {"open-null", SYS_openat, EACCES, on_descriptors::read_only_cloexec},
    // The check's change of ids, which only a companion run as root makes.
    {"setresuid", SYS_setresuid, EPERM},
    {"setresgid", SYS_setresgid, EPERM},
    {"setgroups", SYS_setgroups, EPERM},
    // A sandbox that keeps a process from a session of its own.
    {"setsid", SYS_setsid, EPERM},
    // A sandbox that keeps a process from asking to die with its parent.
    {"prctl-pdeathsig", SYS_prctl, EPERM, on_descriptors::any, 0, PR_SET_PDEATHSIG},
    // The moves of a check's descriptors onto 0 to 3, one at a time.
    {"dup2-onto-0", dup2_call, EPERM, on_descriptors::any, 1, 0},
    {"dup2-onto-1", dup2_call, EPERM, on_descriptors::any, 1, 1},
    {"dup2-onto-2", dup2_call, EPERM, on_descriptors::any, 1, 2},
    {"dup2-onto-3", dup2_call, EPERM, on_descriptors::any, 1, 3},
    // close_range unknown to a kernel before 5.9, or its close-on-exec flag to one before 5.11.
    {"close_range-enosys", SYS_close_range, ENOSYS},
    {"close_range-einval", SYS_close_range, EINVAL},
    // The list's file put in standard input's place, refused by a sandbox.
    {"dup2", dup2_call, EPERM},
    // The status of one open descriptor, as a file system over the network
    // or in user space fails it: 4 the first directory held, 5 and 6 what
    // the walk of its name holds next.
    {"fstat-4", SYS_newfstatat, EIO, on_descriptors::status, 0, 4},
    {"fstat-5", SYS_newfstatat, EIO, on_descriptors::status, 0, 5},
    {"fstat-6", SYS_newfstatat, EIO, on_descriptors::status, 0, 6},
};

// Refuses `row.call`, and with `also` (a second row) that one as well.
bool set_filter(const refusal_row& row, const refusal_row* also) {
  const auto refuse = [](int error) -> sock_filter {
    return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA));
  };
  const sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  sock_filter program[32];
  std::size_t n = 0;
  const sock_filter load_call = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
  program[n++] = load_call;
  if (also != nullptr) {
    program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(also->call), 0, 1);
    program[n++] = refuse(also->error);
  }
  // An open for reading alone, close-on-exec: glibc opens through openat,
  // whose flags are its third argument, musl through open, its second, with
  // the kernel's large-file flag added; only the flags that tell the kind of
  // open are compared.
  const auto refuse_open = [&](long call, std::size_t flags_offset) {
    program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 4);
    program[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(flags_offset));
    program[n++] = BPF_STMT(BPF_ALU | BPF_AND | BPF_K,
                            static_cast<unsigned>(O_ACCMODE | O_CLOEXEC | O_CREAT | O_TRUNC | O_PATH | O_DIRECTORY));
    program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(O_RDONLY | O_CLOEXEC), 0, 1);
    program[n++] = refuse(row.error);
    program[n++] = load_call;
  };
  // The status of the descriptor `row.equal`: glibc asks newfstatat with an
  // empty name, whose flags are its fourth argument, musl fstat; a status
  // by a name from that directory is let through.
  const auto refuse_status = [&](long call, bool by_empty_name) {
    const unsigned char past_call = by_empty_name ? 6 : 3;
    const unsigned char past_descriptor = by_empty_name ? 4 : 1;
    program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, past_call);
    program[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offsetof(seccomp_data, args[0])));
    program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, row.equal, 0, past_descriptor);
    if (by_empty_name) {
      program[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offsetof(seccomp_data, args[3])));
      program[n++] = BPF_STMT(BPF_ALU | BPF_AND | BPF_K, static_cast<unsigned>(AT_EMPTY_PATH));
      program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(AT_EMPTY_PATH), 0, 1);
    }
    program[n++] = refuse(row.error);
    program[n++] = load_call;
  };
  if (row.only == on_descriptors::status) {
    refuse_status(row.call, true);
#ifdef SYS_fstat
    refuse_status(SYS_fstat, false);
#endif
  } else if (row.argument >= 0) {
    program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(row.call), 0, 3);
    program[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                            static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * static_cast<unsigned>(row.argument)));
    program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, row.equal, 0, 1);
    program[n++] = refuse(row.error);
  } else if (row.only == on_descriptors::read_only_cloexec) {
    refuse_open(SYS_openat, offsetof(seccomp_data, args[2]));
#ifdef SYS_open
    refuse_open(SYS_open, offsetof(seccomp_data, args[1]));
#endif
  } else if (row.only != on_descriptors::any) {
    program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(row.call), 0, 3);
    program[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offsetof(seccomp_data, args[0])));
    if (row.only == on_descriptors::pipes) {
      program[n++] = BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, first_pipe_descriptor, 0, 1);
    } else {
      program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, row.only == on_descriptors::input ? 0U : 1U, 0, 1);
    }
    program[n++] = refuse(row.error);
  } else {
    program[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(row.call), 0, 1);
    program[n++] = refuse(row.error);
  }
  program[n++] = allow;
  const sock_fprog filter{static_cast<unsigned short>(n), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

const refusal_row* find(const char* name) {
  for (const refusal_row& row : refusals) {
    if (std::strcmp(row.name, name) == 0) return &row;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: refusing_launcher CALL[+CALL] PROGRAM [ARG]...\n", stderr);
    return 64;
  }
  // "clone3-absent+clone": the second call refused as well.
  char names[64];
  std::snprintf(names, sizeof names, "%s", argv[1]);
  char* plus = std::strchr(names, '+');
  if (plus != nullptr) *plus++ = '\0';
  const refusal_row* row = find(plus != nullptr ? plus : names);
  const refusal_row* also = plus != nullptr ? find(names) : nullptr;
  if (row == nullptr || (plus != nullptr && also == nullptr)) {
    std::fprintf(stderr, "refusing_launcher: unknown call %s\n", argv[1]);
    return 64;
  }
  // In the coverage build each process below writes its counters apart:
  // with reads refused, libgcov could not read those already written.
  const char* runs = std::getenv("VX_COVERAGE_REFUSED_RUNS");
  if (runs != nullptr && setenv("VX_COVERAGE_RUNS", runs, 1) != 0) return 4;
  // A status row names one of the program's own descriptors by its number:
  // only 0 to 2 go to the program then, whatever this launcher's parent left
  // open (ctest its log, as descriptor 3), so that the number is the same on
  // every run. Other rows pass on what they were given.
  if (row->only == on_descriptors::status && syscall(SYS_close_range, 3U, ~0U, 0U) != 0) return 4;
  if (!set_filter(*row, also)) return 4;
  syscall(SYS_execveat, AT_FDCWD, argv[2], argv + 2, environ, 0);
  std::fprintf(stderr, "refusing_launcher: %s: %s\n", argv[2], std::strerror(errno));
  return 127;
}
