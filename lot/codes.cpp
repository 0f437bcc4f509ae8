// The table of codes: each code's name, verdict and share of the exit status.
#include "lot/codes.h"

#include <array>

namespace lot {

namespace {

// In the order of the enumeration; the static_assert below holds the count.
constexpr std::array<code_facts, code_count> table{{
    {"OK", verdict::pass, status_all_passed},
    {"ERREUR1", verdict::reject, status_found_problems},
    {"ERREUR2", verdict::reject, status_found_problems},
    {"ERREUR3", verdict::reject, status_found_problems},
    {"ERREUR4-FICHIERS", verdict::reject, status_found_problems},
    {"ERREUR4-FINEND", verdict::reject, status_found_problems},
    {"NAME_ERROR", verdict::failure, status_not_checked},
    // A descriptor that no integer or no line can be read from: its content.
    {"DATA_ERROR", verdict::failure, status_found_problems},
    {"END_ERROR", verdict::failure, status_found_problems},
    {"USE_ERROR", verdict::failure, status_not_checked},
    {"DEVICE_ERROR", verdict::failure, status_not_checked},
    {"STORAGE_ERROR", verdict::failure, status_not_checked},
    {"PROGRAM_ERROR", verdict::failure, status_not_checked},
    {"CONSTRAINT_ERROR", verdict::failure, status_not_checked},
    {"NOT_A_DIRECTORY", verdict::failure, status_not_checked},
    {"CANNOT_ENTER", verdict::failure, status_not_checked},
    {"CHECKER_MISSING", verdict::failure, status_not_checked},
    {"CHECKER_NOT_EXECUTABLE", verdict::failure, status_not_checked},
    {"CHECKER_SIGNAL", verdict::failure, status_not_checked},
    {"UNKNOWN_OUTPUT", verdict::failure, status_not_checked},
    {"START_FAILED", verdict::failure, status_not_checked},
    {"WATCH_FAILED", verdict::failure, status_not_checked},
    {"TIMEOUT", verdict::failure, status_not_checked},
    {"UNSAFE_LINK", verdict::failure, status_not_checked},
    {"SPECIAL_FILE", verdict::failure, status_not_checked},
    {"CHECKER_STOPPED", verdict::failure, status_not_checked},
}};
static_assert(table.back().name == "CHECKER_STOPPED");

}  // namespace

const code_facts& facts(code c) { return table[static_cast<std::size_t>(c)]; }

std::string_view verdict_name(verdict v) {
  switch (v) {
    case verdict::pass: return "pass";
    case verdict::reject: return "reject";
    case verdict::failure: return "failure";
  }
  return "failure";  // GCOVR_EXCL_LINE unreachable: every verdict has its case above
}

}  // namespace lot
