// The entry of vx_h308d2e5-lot: options, the checker to run, the batch.
#include <cstring>

#include "lot/batch.h"
#include "lot/messages.h"
#include "lot/options.h"
#include "platform/platform.h"
#include "platform/spawn.h"

namespace {

constexpr std::size_t checker_capacity = 4096;

// The option's name, else the variable's, else the checker beside this program.
bool find_checker(const lot::settings& s, const char* argv0, char (&checker)[checker_capacity]) {
  const char* named = s.checker;
  const char* variable = platform::get_environment("VX_H308D2E5_CHECKER");
  if (named == nullptr && variable != nullptr && variable[0] != '\0') named = variable;
  if (named != nullptr) return platform::program_name(checker, checker_capacity, named) > 0;
  const std::size_t directory = platform::own_directory(checker, checker_capacity, argv0);
  const std::size_t length = std::strlen(platform::checker_file_name);
  // Where the system cannot tell, the checker is looked for in PATH.
  if (directory == 0) return platform::program_name(checker, checker_capacity, platform::checker_file_name) > 0;
  if (directory + length + 1 > checker_capacity) return false;
  std::memcpy(checker + directory, platform::checker_file_name, length + 1);
  return true;
}

int exit_status(lot::parse_result result) {
  switch (result) {
    case lot::parse_result::shown: return lot::status_all_passed;
    case lot::parse_result::output_refused: return lot::status_not_checked;
    default: return lot::status_usage;
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepare_fault_signals(platform::fault_dispositions::reset_to_default);
  platform::prepare_companion();
  lot::settings s;
  const lot::parse_result parsed = lot::parse_options(argc, argv, s);
  if (parsed != lot::parse_result::run) return exit_status(parsed);
  char checker[checker_capacity];
  if (!find_checker(s, argc > 0 ? argv[0] : nullptr, checker)) {
    lot::complain("nom du verificateur trop long");
    return lot::status_not_checked;
  }
  std::size_t jobs = s.jobs;
  if (jobs == 0) jobs = platform::processor_count() < platform::max_children ? platform::processor_count() : platform::max_children;
  return lot::run_batch(s, checker, jobs);
}
