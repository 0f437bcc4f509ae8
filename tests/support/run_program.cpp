// fork and exec with pipes for standard output and error, read until both close.
#include "tests/support/run_program.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "tests/support/leaving_reader.h"

namespace test_support {

namespace {

// VX_PROGRAM_WRAPPER, split on blanks: a command that the child is run
// through (for example valgrind and its options), looked up in PATH.
std::vector<std::string> wrapper_words() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("VX_PROGRAM_WRAPPER");
  if (wrapper == nullptr) return words;
  std::string word;
  for (const char* c = wrapper;; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*c == '\0') return words;
    } else {
      word += *c;
    }
  }
}

// Puts `path`, opened with `flags`, on each of the given descriptors; the
// child gives up (status 125) when it cannot, so a test sees a wrong status.
void redirect(const char* path, int flags, std::initializer_list<int> targets) {
  const int fd = ::open(path, flags, 0644);
  if (fd < 0) _exit(125);
  bool kept = false;  // the file opened on one of the targets already
  for (const int target : targets) {
    if (dup2(fd, target) < 0) _exit(125);
    kept = kept || fd == target;
  }
  if (!kept) ::close(fd);
}

// valgrind's own notes on standard error ("--PID-- WARNING: unhandled ...
// syscall: 437" for openat2, which valgrind 3.19 does not know), which even
// -q leaves there: not the program's words, so not what a test compares.
std::string without_tool_notes(const std::string& err) {
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string_view line(err.data() + start, end - start);
    std::size_t digits = 2;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    const bool note = line.starts_with("--") && digits > 2 && line.substr(digits).starts_with("-- ");
    if (!note) kept.append(line);
    start = end;
  }
  return kept;
}

// Only valgrind writes such notes: under any other wrapper (an emulator)
// the program's standard error is compared whole.
bool under_valgrind() {
  const std::vector<std::string> words = wrapper_words();
  return !words.empty() && std::filesystem::path(words.front()).filename() == "valgrind";
}

void move_to(int fd, int target) {
  if (dup2(fd, target) < 0) _exit(125);
}

[[noreturn]] void exec_child(const std::filesystem::path& program, const run_options& options, int out_fd,
                             int err_fd) {
  redirect(options.stdin_path ? options.stdin_path->c_str() : "/dev/null", O_RDONLY, {0});
  if (options.shared_output) {
    redirect(options.shared_output->c_str(), O_WRONLY | O_CREAT | O_TRUNC, {1, 2});
  } else {
    if (options.stdout_path) redirect(options.stdout_path->c_str(), O_WRONLY, {1});
    else move_to(out_fd, 1);
    move_to(err_fd, 2);
  }
  // Only 0, 1 and 2 go to the program: no spare end of a pipe keeps it open.
  ::close(out_fd);
  ::close(err_fd);
  if (options.close_stdout) ::close(1);
  if (options.fd3_path) redirect(options.fd3_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, {3});
  // The program meets SIGPIPE and SIGXFSZ as a shell would give them to it,
  // whatever this test process does with them: it must set them aside itself.
  for (const int signal_number : {SIGPIPE, SIGXFSZ}) std::signal(signal_number, SIG_DFL);
  for (const auto& [resource, value] : options.limits) {
    // The coverage build keeps the hard limit, so that the program may lift
    // the soft one once it has ended, to write its counters.
    rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    if (VX_COVERAGE && getrlimit(static_cast<__rlimit_resource>(resource), &limit) == 0) {
      limit.rlim_cur = static_cast<rlim_t>(value);
    }
    if (setrlimit(static_cast<__rlimit_resource>(resource), &limit) != 0) _exit(125);
  }
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : options.env) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  for (const int signal_number : options.inherits_ignored) std::signal(signal_number, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal_number : options.inherits_blocked) {
    if (signal_number == run_options::every_signal) sigfillset(&blocked);
    else sigaddset(&blocked, signal_number);
  }
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  exec_program(program, options.args);
}

// One of the child's two output pipes as the parent reads it.
struct capture {
  int fd = -1;
  std::string text;
  std::optional<leaving_reader> leaving;
};

bool read_some(capture& c) {
  char buffer[4096];
  const ssize_t got = read(c.fd, buffer, sizeof buffer);
  if (got <= 0) return false;
  c.text.append(buffer, static_cast<std::size_t>(got));
  return true;
}

void finish(capture& c) {
  if (c.leaving) c.text = c.leaving->strip_filler(c.text);
  ::close(c.fd);
  c.fd = -1;
}

// A pipe whose reader is to leave is not read: its content stays, so that the
// program's writes fill it. It is copied and closed once full, or read out
// when the program closed it first.
void poll_leaving(capture& c, short revents) {
  if (c.leaving->full()) {
    c.text = c.leaving->copy_and_leave();
    c.fd = -1;
    return;
  }
  if ((revents & (POLLHUP | POLLERR)) == 0) return;
  while (read_some(c)) {
  }
  finish(c);
}

void drain(capture (&captures)[2], pid_t child, const run_options& options, bool& timed_out) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  for (;;) {
    pollfd polled[2];
    capture* polled_capture[2];
    int n = 0;
    bool any_leaving = false;
    for (capture& c : captures) {
      if (c.fd < 0) continue;
      any_leaving = any_leaving || c.leaving.has_value();
      polled_capture[n] = &c;
      polled[n++] = {c.fd, static_cast<short>(c.leaving ? 0 : POLLIN), 0};
    }
    if (n == 0) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      timed_out = true;
      return;
    }
    // A full pipe raises no event: look at a leaving one every millisecond.
    const int wait_ms = any_leaving ? 1 : static_cast<int>(left.count());
    if (poll(polled, static_cast<nfds_t>(n), wait_ms) < 0) continue;
    for (int k = 0; k < n; ++k) {
      capture& c = *polled_capture[k];
      if (c.leaving) {
        poll_leaving(c, polled[k].revents);
      } else if (polled[k].revents != 0 && !read_some(c)) {
        finish(c);
      }
    }
  }
}

}  // namespace

void exec_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = wrapper_words();
  const bool wrapped = !words.empty();
  words.push_back(program.string());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (wrapped) execvp(argv[0], argv.data());
  else execv(argv[0], argv.data());
  _exit(127);
}

static run_result run_once(const std::filesystem::path& program, const run_options& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  capture captures[2];
  captures[0].fd = out_pipe[0];
  captures[1].fd = err_pipe[0];
  // Filled before the child starts, so that its first write already meets the limit.
  if (options.stdout_reader_leaves_after) {
    captures[0].leaving.emplace(out_pipe[0], out_pipe[1], *options.stdout_reader_leaves_after);
  }
  if (options.stderr_reader_leaves_after) {
    captures[1].leaving.emplace(err_pipe[0], err_pipe[1], *options.stderr_reader_leaves_after);
  }
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    exec_child(program, options, out_pipe[1], err_pipe[1]);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  run_result result;
  drain(captures, child, options, result.timed_out);
  for (capture& c : captures) {
    if (c.fd >= 0) ::close(c.fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  result.out = captures[0].text;
  result.err = under_valgrind() ? without_tool_notes(captures[1].text) : captures[1].text;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Wine's own start-up now and then gives up before the program is loaded:
// silently, its messages being off, with status 1 and nothing on either
// stream, where the program itself always writes its banner or a report. Such
// a run, under Wine alone and with both streams captured, is made again,
// twice at most; a program that really writes nothing fails each time.
static bool never_began_under_wine(const run_result& r, const run_options& options) {
  return target() == target_system::windows && std::getenv("VX_PROGRAM_WRAPPER") != nullptr && r.exit_status == 1 &&
         r.signal == 0 && !r.timed_out && r.out.empty() && r.err.empty() && !options.shared_output &&
         !options.stdout_path && !options.close_stdout && !options.stdout_reader_leaves_after &&
         !options.stderr_reader_leaves_after;
}

run_result run_program(const std::filesystem::path& program, const run_options& options) {
  run_result result = run_once(program, options);
  for (int again = 0; again < 2 && never_began_under_wine(result, options); ++again) {
    result = run_once(program, options);
  }
  return result;
}

target_system target() {
  const char* name = std::getenv("VX_TARGET");
  return name != nullptr && std::string_view(name) == "windows" ? target_system::windows : target_system::posix;
}

target_processor processor() {
  const char* name = std::getenv("VX_TARGET");
  if (name != nullptr && std::string_view(name) == "arm64") return target_processor::arm64;
#if defined(__aarch64__)
  return target_processor::arm64;
#else
  return target_processor::x86_64;
#endif
}

std::string as_written(std::string_view text) {
  if (target() != target_system::windows) return std::string(text);
  std::string written;
  for (const char c : text) {
    if (c == '\n') written += '\r';
    written += c;
  }
  return written;
}

std::filesystem::path program_path(const char* variable, const std::filesystem::path& built) {
  const char* path = std::getenv(variable);
  return path != nullptr ? std::filesystem::path(path) : built;
}

std::filesystem::path checker_path() { return program_path("VX_CHECKER", VX_CHECKER_PATH); }

bool names_a_loader(const std::filesystem::path& program) {
  std::ifstream file(program, std::ios::binary);
  Elf64_Ehdr header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) return false;
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

}  // namespace test_support
