// The companion's test fixture: data sets, fake checkers, runs.
#include "tests/lot/lot_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace lot_test {

const std::string_view passing_descriptor =
    "\\\\MOLVAN-PESKET\n\\\\FORMAT\n2\n\\\\FICHIERS\nFichier de donnees du releve de mars\nreleve_2026_03.dat\n\\\\FINEND\n";

std::filesystem::path lot_path() { return test_support::program_path("VX_LOT", VX_LOT_PATH); }

bool on_windows() { return test_support::target() == test_support::target_system::windows; }

void batch_dir::data_set(const std::string& name, std::string_view descriptor) const {
  // Parents are made too, so a name such as land/a works before land exists, and a directory
  // already there is no error.
  std::filesystem::create_directories(dir_.path() / name);
  dir_.write(name + "/VX_H308D2E1.txt", descriptor);
}

std::filesystem::path batch_dir::script(const std::string& name, std::string_view body) const {
  const std::filesystem::path file = dir_.write(name, "#!/bin/sh\n" + std::string(body) + "\n");
  // The execute bits are set by chmod, which the umask does not trim, so other users can start the
  // script too.
  if (chmod(file.c_str(), 0755) != 0) throw std::runtime_error("chmod failed");
  return file;
}

test_support::run_result batch_dir::run(const lot_run& what) const {
  test_support::run_options options;
  options.cwd = dir_.path();
  options.args = what.args;
  options.env = what.env;
  // The input goes through a file in the batch's own directory; the leading dot keeps it out of a
  // shell's plain * there.
  if (what.input) options.stdin_path = dir_.write(".lot_input", *what.input);
  return test_support::run_program(lot_path(), options);
}


std::string tsv(std::string_view dir, std::string_view verdict, std::string_view code, std::string_view detail) {
  std::string line;
  // A tab follows each of the first three fields but not the detail: d, pass, OK and x give
  // "d\tpass\tOK\tx". Nothing is escaped here.
  for (const std::string_view field : {dir, verdict, code}) (line += field) += '\t';
  line += detail;
  return test_support::as_written(line + "\n");
}

}  // namespace lot_test
