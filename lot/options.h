// The command line of the batch companion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lot/record.h"
#include "lot/shard.h"

namespace lot {

// A check of a regular file takes milliseconds; a descriptor swapped for a
// FIFO or a device after the companion's look can hold one for ever.
constexpr std::uint64_t default_timeout_ms = 30000;

struct settings {
  record_format format = record_format::tsv;
  std::size_t jobs = 0;  // 0: the number of processors
  bool quiet = false;
  bool where = false;    // TSV: the line, column and read of a refusal as three more columns
  bool explain = false;  // on a terminal: an explanation under each refused record
  bool nul_separated = false;
  const char* checker = nullptr;    // a path, from --checker or VX_H308D2E5_CHECKER; null: the one beside
  const char* arg_file = nullptr;   // from -a: the list's file instead of standard input
  std::uint64_t timeout_ms = default_timeout_ms;  // the deadline of each check; 0 for none
  bool keep_rights = false;         // as root, each check keeps root's rights
  bool any_file = false;            // links and special files handed to the checker too
  char** directories = nullptr;     // the arguments that name directories
  std::size_t directory_count = 0;
  bool from_input = true;           // the names come from standard input (or the -a file)
  std::size_t known_total = 0;      // the names in all when known before the first, else 0
  share part{};                     // from --shard: the names of this share only
};

enum class parse_result { run, shown, output_refused, usage_error };

// Reads the options, in any place before "--" unless POSIXLY_CORRECT is set,
// short ones combined or not, and the deadline's and the checker's
// variables; writes the help, the version or the usage message itself. A
// checker named without a separator ('/'; '\\' too on Windows) is a usage
// error: no name is looked for in PATH.
parse_result parse_options(int argc, char** argv, settings& into);

// The deadline's text: seconds, with decimals after a '.' (kept to the millisecond);
// false when it is not that or too far.
bool read_seconds(const char* text, std::uint64_t& ms);

}  // namespace lot
