// The table of program runs behind the manual page's claims, and its runner.
#include "tests/install/program_runs.h"

#include <filesystem>
#include <stdexcept>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace install_test {

namespace {

namespace fs = std::filesystem;

// Runs the checker once for a table row and reduces what it wrote to output lines, a report line,
// a status and a note of whatever was malformed. For each row, prepare works on a temporary
// directory before start launches the program in it. The two parsers then append to one shared
// trouble string instead of throwing, so a bad run still yields a result. Expected lines and
// statuses are only carried in the table; comparing them is left to the callers.
constexpr std::string_view descriptor_name = "VX_H308D2E1.txt";

// Only text ended by a line feed becomes a line: "a\nb" gives the single line "a" and a note in
// trouble, while empty text gives no lines and no note.
std::vector<std::string> split_lines(const std::string& text, std::string& trouble) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start != text.size()) trouble += "standard output does not end with a line feed; ";
  return lines;
}

// A failure report is an empty line and one line of text.
std::optional<std::string> report_line(const std::string& err, std::string& trouble) {
  // Silence on standard error is a normal outcome, so it leaves trouble untouched.
  if (err.empty()) return std::nullopt;
  // The search from index 1 must land on the last byte, which rules out a second line inside the
  // report. The size test demands at least one character between the two line feeds: "\nx\n"
  // yields "x", "\n\n" is refused.
  const bool one_line = err.size() > 2 && err.front() == '\n' && err.back() == '\n' &&
                        err.find('\n', 1) == err.size() - 1;
  if (!one_line) {
    trouble += "standard error is not one failure report: " + err;
    return std::nullopt;
  }
  return err.substr(1, err.size() - 2);
}

void prepare(const program_run& run, const test_support::temp_dir& dir) {
  const fs::path descriptor = dir.path() / descriptor_name;
  switch (run.how) {
    case setup::descriptor: dir.write(descriptor_name, run.descriptor); return;
    case setup::directory: fs::create_directory(descriptor); return;
    // The link is resolved by whichever process opens it, so "self" is the checker and not this
    // test.
    case setup::read_error: fs::create_symlink("/proc/self/mem", descriptor); return;
    case setup::no_descriptor:
    case setup::removed_directory:
    case setup::full_output: return;
  }
}

test_support::run_result start(const program_run& run, const fs::path& dir) {
  test_support::run_options options{.cwd = dir, .env = {{"VXRT_MEMORY_LIMIT", run.memory_limit}}};
  // Every write to /dev/full fails for want of space, which provokes an output error without
  // filling a disk.
  if (run.how == setup::full_output) options.stdout_path = "/dev/full";
  if (run.how != setup::removed_directory) return test_support::run_program(test_support::checker_path(), options);
  // The directory has to exist when the shell starts, so the shell itself makes, enters and
  // removes it. The checker's path arrives as $0, which spares quoting it inside the command, and
  // exec puts the checker in the shell's place, so the status is its own.
  options.args = {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\"", test_support::checker_path().string()};
  return test_support::run_program("/bin/sh", options);
}

}  // namespace

std::string sample_descriptor() {
  const std::string text = test_support::read_file(VX_SOURCE_DIR "/examples/VX_H308D2E1.txt");
  // Throwing here keeps the table from being built on an empty sample.
  if (text.empty()) throw std::runtime_error("no sample descriptor in examples/");
  return text;
}

// The number must be that of a line ended by a line feed. For 3, the loop steps past two line
// feeds; the tail then starts at the third, so the replaced line keeps its ending and the text
// needs none.
std::string sample_with_line(int number, std::string_view text) {
  const std::string sample = sample_descriptor();
  std::size_t start = 0;
  for (int line = 1; line < number; ++line) start = sample.find('\n', start) + 1;
  const std::size_t end = sample.find('\n', start);
  return sample.substr(0, start) + std::string(text) + sample.substr(end);
}

const std::vector<program_run>& program_runs() {
  // Built on the first call, because several rows read the sample from disk. Rows with status 0
  // expect a line of standard output, even for an ERREUR message; rows with status 1 expect a
  // failure report. The 256-byte code is 255 zeros and a 2, so its value is small and only its
  // length is unusual.
  static const std::vector<program_run> runs = {
      {"the sample passes", setup::descriptor, sample_descriptor(), {}, "Nom du fichier = releve_2026_03.dat", 0},
      {"first line in lower case", setup::descriptor, sample_with_line(1, "\\\\molvan-pesket"), {},
       "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU", 0},
      {"second line with one backslash", setup::descriptor, sample_with_line(2, "\\FORMAT"), {},
       "ERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU", 0},
      {"format code 3", setup::descriptor, sample_with_line(3, "3"), {}, "ERREUR 3 : CODE FORMAT INCORRECT", 0},
      {"files keyword cut short", setup::descriptor, sample_with_line(4, "\\\\FICHIER"), {},
       "ERREUR 4 : IDENTIFICATEUR FICHIERS NON RECONNU", 0},
      {"end keyword with a blank", setup::descriptor, sample_with_line(7, "\\\\FINEND "), {},
       "ERREUR 4 : IDENTIFICATEUR FINEND NON RECONNU", 0},
      {"no descriptor", setup::no_descriptor, "", {}, "raised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889", 1},
      {"a directory", setup::directory, "", {}, "raised ADA.IO_EXCEPTIONS.USE_ERROR : s-fileio:891", 1},
      {"current directory removed", setup::removed_directory, "", {},
       "raised ADA.IO_EXCEPTIONS.USE_ERROR : s-fileio:798", 1},
      {"empty descriptor", setup::descriptor, "", {}, "raised ADA.IO_EXCEPTIONS.END_ERROR : a-textio:617", 1},
      {"only blanks after the format keyword", setup::descriptor, "\\\\MOLVAN-PESKET\n\\\\FORMAT\n \t\n\f", {},
       "raised ADA.IO_EXCEPTIONS.END_ERROR : a-textio:396", 1},
      {"a letter for the code", setup::descriptor, sample_with_line(3, "x"), {},
       "raised ADA.IO_EXCEPTIONS.DATA_ERROR : a-tiinio:71 instantiated at vx_h308d2e5:21", 1},
      {"an exponent without digits", setup::descriptor, sample_with_line(3, "2E"), {},
       "raised ADA.IO_EXCEPTIONS.DATA_ERROR : a-tigeau:61", 1},
      {"a code of 256 bytes", setup::descriptor, sample_with_line(3, std::string(255, '0') + "2"), {},
       "raised ADA.IO_EXCEPTIONS.DATA_ERROR : a-tigeau:438", 1},
      {"a read error", setup::read_error, "", {}, "raised ADA.IO_EXCEPTIONS.DEVICE_ERROR : a-textio:712", 1},
      {"a full standard output", setup::full_output, sample_descriptor(), {},
       "raised ADA.IO_EXCEPTIONS.DEVICE_ERROR : s-fileio:1037", 1},
      {"a memory limit of 0", setup::descriptor, sample_descriptor(), "0",
       "raised STORAGE_ERROR : heap memory limit exceeded", 1},
  };
  return runs;
}

written_lines run(const program_run& run) {
  const test_support::temp_dir dir;
  prepare(run, dir);
  const test_support::run_result result = start(run, dir.path());
  written_lines lines;
  lines.out = split_lines(result.out, lines.trouble);
  lines.report = report_line(result.err, lines.trouble);
  lines.status = result.exit_status;
  // A run that was stopped is recorded as trouble beside its status, since the status alone would
  // not tell it from a normal end.
  if (result.timed_out || result.signal != 0) lines.trouble += "the run did not end by itself; ";
  return lines;
}

const std::vector<written_lines>& lines_of_every_run() {
  // The results keep the order of program_runs(), so the same index finds a row and its lines. If
  // a run throws, nothing is stored and the next call starts the whole table again.
  static const std::vector<written_lines> every = [] {
    std::vector<written_lines> all;
    for (const program_run& one : program_runs()) all.push_back(run(one));
    return all;
  }();
  return every;
}

}  // namespace install_test
