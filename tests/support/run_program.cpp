// fork and exec with pipes for standard output and error, read until both close.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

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
  for (const int target : targets) {
    if (dup2(fd, target) < 0) _exit(125);
  }
  ::close(fd);
}

void move_to(int fd, int target) {
  if (dup2(fd, target) < 0) _exit(125);
}

[[noreturn]] void exec_child(const std::filesystem::path& program, const run_options& options, int out_fd,
                             int err_fd) {
  redirect("/dev/null", O_RDONLY, {0});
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
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : options.env) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  std::vector<std::string> words = wrapper_words();
  const bool wrapped = !words.empty();
  words.push_back(program.string());
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (wrapped) execvp(argv[0], argv.data());
  else execv(argv[0], argv.data());
  _exit(127);
}

void drain(int (&fds)[2], std::string (&texts)[2], pid_t child, const run_options& options, bool& timed_out) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  int open_count = 2;
  while (open_count > 0) {
    pollfd polled[2];
    int n = 0;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0) polled[n++] = {fds[i], POLLIN, 0};
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      timed_out = true;
      return;
    }
    if (poll(polled, static_cast<nfds_t>(n), static_cast<int>(left.count())) <= 0) continue;
    for (int k = 0; k < n; ++k) {
      if (polled[k].revents == 0) continue;
      const int i = polled[k].fd == fds[0] ? 0 : 1;
      char buffer[4096];
      const ssize_t got = read(fds[i], buffer, sizeof buffer);
      if (got > 0) {
        texts[i].append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      ::close(fds[i]);
      fds[i] = -1;
      --open_count;
    }
  }
}

}  // namespace

run_result run_program(const std::filesystem::path& program, const run_options& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    exec_child(program, options, out_pipe[1], err_pipe[1]);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string texts[2];
  run_result result;
  drain(fds, texts, child, options, result.timed_out);
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  result.out = texts[0];
  result.err = texts[1];
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

target_system target() {
  const char* name = std::getenv("VX_TARGET");
  return name != nullptr && std::string_view(name) == "windows" ? target_system::windows : target_system::posix;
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

}  // namespace test_support
