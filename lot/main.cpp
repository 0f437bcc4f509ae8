// The entry of vx_h308d2e5-lot: its start state, options, the checker to
// run, the list, the batch.
#include <cstring>
#include <string_view>

#include "lot/batch.h"
#include "lot/messages.h"
#include "lot/names.h"
#include "lot/options.h"
#include "lot/reasons.h"
#include "platform/platform.h"
#include "platform/spawn.h"

namespace {

// Settles what to run before any directory is checked: options are parsed, the checker's name is
// resolved into a fixed buffer, and the number of jobs is chosen. Only then does the batch start,
// and its status becomes the process's. A stop before that point, for help, version, a usage error
// or a checker name that does not fit, returns a status without starting the batch.
constexpr std::size_t checker_capacity = 4096;

bool too_long() {
  lot::complain("nom du verificateur trop long");
  return false;
}

// One message for a refusal before any check: what failed, the name it
// concerns (none where there is none), the system's reason. False, for the
// caller to return.
bool refused(std::string_view what, std::string_view name, platform::refusal reason, std::uint32_t error) {
  char bytes[256];
  lot::text_buffer text = lot::buffer_over(bytes);
  text.add(" : ");
  lot::add_reason(text, reason, error);
  lot::complain(what, name, text.view());
  return false;
}

// The path given, else the checker beside this program. Where the system
// cannot tell this program's directory, none is looked for in PATH (whose
// entries may name the current directory, one that others own): the
// operator is asked for a path.
bool find_checker(const lot::settings& s, const char* argv0, char (&checker)[checker_capacity]) {
  if (s.checker != nullptr) {
    platform::name_refusal why;
    if (platform::absolute_name(checker, checker_capacity, s.checker, why) > 0) return true;
    if (why.reason == platform::refusal::name_too_long) return too_long();
    return refused("repertoire courant inconnu", {}, why.reason, why.system_error);
  }
  const std::size_t directory = platform::own_directory(checker, checker_capacity, argv0);
  const std::size_t length = std::strlen(platform::checker_file_name);
  if (directory == 0) {
    lot::complain("repertoire du programme inconnu : donnez le chemin du verificateur (--checker)");
    return false;
  }
  if (directory + length + 1 > checker_capacity) return too_long();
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

// A checker that no check could start: one message before any check.
bool checker_usable(const char* checker) {
  const platform::start_outcome why = platform::examine_program(checker);
  if (why.result == platform::start_result::started) return true;
  return refused("le verificateur ne peut pas etre lance : ", checker, why.reason, why.system_error);
}

// The list's file as standard input, its names counted first when it can
// be read again from its start.
bool open_list(lot::settings& s) {
  if (s.arg_file == nullptr) return true;
  if (const std::uint32_t error = platform::open_as_standard_input(s.arg_file)) {
    return refused("liste illisible : ", s.arg_file, platform::refusal::other, error);
  }
  // A pipe or a terminal is read once, as the names come: counted first,
  // they would be gone.
  if (!platform::rewind_standard_input()) return true;
  char buffer[4096];
  std::size_t names = 0;
  bool open_line = false;
  for (;;) {
    const std::ptrdiff_t got = platform::read_standard_input(buffer, sizeof buffer);
    if (got <= 0) break;
    for (std::ptrdiff_t i = 0; i < got; ++i) names += buffer[i] == (s.nul_separated ? '\0' : '\n') ? 1 : 0;
    open_line = buffer[got - 1] != (s.nul_separated ? '\0' : '\n');
  }
  // Back to the start of a file that has just taken the same seek.
  static_cast<void>(platform::rewind_standard_input());
  s.known_total = names + (open_line ? 1 : 0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepare_fault_signals(platform::fault_dispositions::reset_to_default);
  platform::companion_handles self{};
  const platform::start_state state = platform::prepare_companion(self);
  lot::settings s;
  const lot::parse_result parsed = lot::parse_options(argc, argv, s);
  if (parsed != lot::parse_result::run) return exit_status(parsed);
  if (state.output_closed) {
    lot::complain("la sortie standard est fermee");
    return lot::status_not_checked;
  }
  if (state.input_closed && s.from_input && s.arg_file == nullptr) {
    lot::complain("l'entree standard est fermee");
    return lot::status_not_checked;
  }
  char checker[checker_capacity];
  // Without any argument, argv[0] is the list's null end.
  if (!find_checker(s, argv[0], checker)) return lot::status_not_checked;
  if (!checker_usable(checker) || !open_list(s)) return lot::status_not_checked;
  std::size_t jobs = s.jobs;
  if (jobs == 0) jobs = platform::processor_count() < platform::max_children ? platform::processor_count() : platform::max_children;
  return lot::run_batch(s, self, checker, jobs);
}
