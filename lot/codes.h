// The verdicts and codes of a record, with what each makes of the exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lot {

enum class verdict : std::uint8_t { pass, reject, failure };

enum class code : std::uint8_t {
  // The checker's own outcomes.
  ok,
  erreur1,
  erreur2,
  erreur3,
  erreur4_fichiers,
  erreur4_finend,
  name_error,
  data_error,
  end_error,
  use_error,
  device_error,
  storage_error,
  program_error,
  constraint_error,
  // What the companion found before or around the checker.
  not_a_directory,
  cannot_enter,
  checker_missing,
  checker_not_executable,
  checker_signal,
  unknown_output,
  start_failed,  // the companion could not prepare or start the check
  watch_failed,  // the companion lost sight of a check that had started
  timeout,       // the check ran past its deadline and was ended
  unsafe_link,   // reached through a link whose owner does not own its target: not checked
  special_file,  // a descriptor that is a FIFO, a device or a socket: not checked
  checker_stopped,  // the check was stopped by a signal, and ended
};
constexpr std::size_t code_count = static_cast<std::size_t>(code::checker_stopped) + 1;

struct code_facts {
  std::string_view name;  // as the record shows it
  verdict verdict_of;
  int status;  // 0, 1 or 2: what the code makes of the exit status
};
const code_facts& facts(code c);
std::string_view verdict_name(verdict v);

// The exit status: the highest of the records', 64 for a usage error.
constexpr int status_all_passed = 0;
constexpr int status_found_problems = 1;
constexpr int status_not_checked = 2;
constexpr int status_usage = 64;

}  // namespace lot
