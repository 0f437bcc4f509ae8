// The processes a test leaves behind in a directory, found through /proc and ended.
#include "tests/support/processes_left.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

namespace test_support {

// Scans /proc for processes working inside a directory tree, and on top of that scan waits a
// bounded time before killing what remains; each string starts with the process id, which the kill
// reads back.
std::vector<std::string> processes_within(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  // The cwd links in /proc hold resolved paths, so an unresolved `dir` would match nothing.
  const std::string root = std::filesystem::canonical(dir).string();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    const std::string cwd = std::filesystem::read_symlink(entry.path() / "cwd", gone).string();
    // A process that ended meanwhile is skipped; the added slash keeps /tmp/ab out of /tmp/a.
    if (gone || (cwd != root && cwd.rfind(root + "/", 0) != 0)) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string words;
    std::getline(cmdline, words);
    for (char& c : words) c = c == '\0' ? ' ' : c;
    found.push_back(pid + " " + words);
  }
  return found;
}

std::vector<std::string> end_processes_left(const std::filesystem::path& dir) {
  for (int i = 0; i < 60; ++i) {
    if (processes_within(dir).empty()) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::vector<std::string> left = processes_within(dir);
  // stoi stops at the space: "412 sleep 9" gives 412.
  for (const std::string& process : left) kill(std::stoi(process), SIGKILL);
  return left;
}

}  // namespace test_support
