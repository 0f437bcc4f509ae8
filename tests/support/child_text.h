// Runs a test's body in a forked child and hands back the text it gave: for
// bodies that change what the process holds (its standard files, its
// capabilities), which the test's own process must keep as they were.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/child_counters.h"

namespace test_support {

// What `body` gave in the child, empty when all held; a failed fork or a
// child that did not end well is told in it too.
inline std::string text_from_child(const std::function<std::string()>& body) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  static_cast<void>(std::fflush(nullptr));  // nothing buffered is written twice
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    child_counters_begin();
    static_cast<void>(::close(report[0]));
    const std::string text = body();
    const bool sent = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    child_counters_end();
    _exit(sent ? 0 : 3);
  }
  static_cast<void>(::close(report[1]));
  std::string text;
  char chunk[512];
  for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  static_cast<void>(::close(report[0]));
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return text + "waitpid failed";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "child ended with status " + std::to_string(status);
  return text;
}

}  // namespace test_support
