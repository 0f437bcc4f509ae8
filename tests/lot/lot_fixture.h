// Running the batch companion on data sets made in a fresh directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/processes_left.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace lot_test {

// The sample descriptor, which passes and names releve_2026_03.dat.
extern const std::string_view passing_descriptor;

// The companion under test: VX_LOT, or the one of this build (with the
// checker beside it).
std::filesystem::path lot_path();
bool on_windows();

struct lot_run {
  std::vector<std::string> args;
  std::optional<std::string> input;  // standard input's bytes; none: /dev/null
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
};

class batch_dir {
 public:
  // A data set: the directory `name` with a descriptor of these bytes.
  void data_set(const std::string& name, std::string_view descriptor) const;
  std::filesystem::path write_file(const std::string& name, std::string_view bytes) const {
    return dir_.write(name, bytes);
  }
  // A program (a shell script) of these lines, executable, in the directory.
  std::filesystem::path script(const std::string& name, std::string_view body) const;
  test_support::run_result run(const lot_run& what) const;
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  test_support::temp_dir dir_;
};

using test_support::end_processes_left;
using test_support::processes_within;

// One TSV record as the companion writes it (CR LF on Windows).
std::string tsv(std::string_view dir, std::string_view verdict, std::string_view code, std::string_view detail);

}  // namespace lot_test
