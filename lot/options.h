// The command line of the batch companion.
#pragma once

#include <cstddef>

#include "lot/record.h"

namespace lot {

struct settings {
  record_format format = record_format::tsv;
  std::size_t jobs = 0;  // 0: the number of processors
  bool quiet = false;
  bool where = false;    // TSV: the line, column and read of a refusal as three more columns
  bool explain = false;  // on a terminal: an explanation under each refused record
  bool nul_separated = false;
  const char* checker = nullptr;  // from --checker; else the environment or the one beside
  char** directories = nullptr;   // the arguments that name directories
  std::size_t directory_count = 0;
};

enum class parse_result { run, shown, output_refused, usage_error };

// Reads the options; writes the help, the version or the usage message itself.
parse_result parse_options(int argc, char** argv, settings& into);

}  // namespace lot
