// What the companion makes of a checker's run, from its outputs and its end:
// the known forms, and whatever comes near them without being one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lot/verdict.h"

namespace {

// Runs read_outcome on made-up outputs and ends of a checker and compares the code and the detail
// it returns. Each row gives both streams and how the process ended; held wraps the streams as
// captured output, and a scratch buffer is handed over with them. Most rows sit one step away from
// a known form, such as a missing line feed or an extra line, and must come out as unknown_output.
// The last test takes a passing run and marks one stream as overflowed.
struct outcome_row {
  const char* what;
  std::string out;
  std::string err;
  platform::child_end end;
  lot::code c;
  // Null where the expected text is too long to write in the table; the test then builds it.
  const char* detail;
};

constexpr platform::child_end exited(std::uint32_t status) { return {platform::end_kind::exited, status}; }

// Neither banner carries its line end, so that a row can add a line feed alone or a carriage
// return with it.
const std::string banner = "Debut d'execution du programme Ada VX_H308D2E5";
const std::string end_banner = "Fin   d'execution du programme Ada VX_H308D2E5";

std::vector<outcome_row> rows() {
  using lot::code;
  // For unknown_output the detail is the status, then the first line of standard error that is not
  // blank. From "\r\n\n  mot\r\nsuite\n" with status 4 comes "statut 4 :   mot": the empty lines
  // are skipped, the leading blanks kept and the carriage return dropped. With standard error
  // empty the status stands alone, whatever standard output held.
  return {
      {"a pass", banner + "\nNom du fichier = d.dat\n" + end_banner + "\n", "", exited(0), code::ok, "d.dat"},
      {"a rejection", banner + "\r\nERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU\r\nERREUR : FORMAT NON CONFORME\r\n",
       "", exited(0), code::erreur2, "ERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU"},
      {"a report with its message", banner + "\n", "\nraised ADA.IO_EXCEPTIONS.END_ERROR : a-textio:396\n",
       exited(1), code::end_error, "a-textio:396"},
      // A failure line of the known shape whose kind is none of the known.
      {"an unknown kind", "", "\nraised TASKING_ERROR : x\n", exited(1), code::unknown_output,
       "statut 1 : raised TASKING_ERROR : x"},
      {"a known kind run on into other text", "", "\nraised STORAGE_ERRORS\n", exited(1), code::unknown_output,
       "statut 1 : raised STORAGE_ERRORS"},
      {"a known kind with no blank before the colon", "", "\nraised PROGRAM_ERROR: x\n", exited(1),
       code::unknown_output, "statut 1 : raised PROGRAM_ERROR: x"},
      {"a report of two lines", "", "\nraised PROGRAM_ERROR : x\ny\n", exited(1), code::unknown_output,
       "statut 1 : raised PROGRAM_ERROR : x"},
      {"a report without its line mark in front", "", "raised PROGRAM_ERROR\n", exited(1), code::unknown_output,
       "statut 1 : raised PROGRAM_ERROR"},
      {"a report without its last line mark", "", "\nraised PROGRAM_ERROR", exited(1), code::unknown_output,
       "statut 1 : raised PROGRAM_ERROR"},
      {"a report after more than the banner", banner + "\nNom du fichier = d\n", "\nraised PROGRAM_ERROR\n",
       exited(1), code::unknown_output, "statut 1 : raised PROGRAM_ERROR"},
      {"status 0, the banner, then no known line", banner + "\nERREUR 5 : AUTRE\nERREUR : FORMAT NON CONFORME\n", "",
       exited(0), code::unknown_output, "statut 0"},
      {"a pass with standard error", banner + "\nNom du fichier = d\n" + end_banner + "\n", "note\n", exited(0),
       code::unknown_output, "statut 0 : note"},
      {"a name of 81 bytes", banner + "\nNom du fichier = " + std::string(81, 'n') + "\n" + end_banner + "\n", "",
       exited(0), code::unknown_output, "statut 0"},
      {"the end banner missing", banner + "\nNom du fichier = d\n", "", exited(0), code::unknown_output, "statut 0"},
      {"another status, silent", "", "", exited(3), code::unknown_output, "statut 3"},
      {"another status after blank lines", "", "\r\n\n  mot\r\nsuite\n", exited(4), code::unknown_output,
       "statut 4 :   mot"},
      {"a name of two lines", banner + "\nNom du fichier = a\nb\n" + end_banner + "\n", "", exited(0),
       code::unknown_output, "statut 0"},
      {"a long first line, cut", "", std::string(250, 'x') + "\n", exited(5), code::unknown_output, nullptr},
      {"a signal", "", "", {platform::end_kind::signalled, 11}, code::checker_signal, "signal 11"},
      {"an exception of Windows", "", "", {platform::end_kind::exception, 0xC00000FD}, code::checker_signal,
       "exception 0xC00000FD"},
  };
}

// Holds a pointer into the caller's string, which must outlive the result and stay unchanged while
// it is used.
platform::captured held(std::string& bytes) { return {bytes.data(), bytes.size(), bytes.size(), false}; }

TEST(LotVerdict, EachFormAndWhatComesNearIt) {
  // Each row is copied, since held needs strings it may point into as writable bytes.
  for (outcome_row row : rows()) {
    SCOPED_TRACE(row.what);
    char bytes[512];
    lot::text_buffer scratch = lot::buffer_over(bytes);
    const lot::outcome o = lot::read_outcome(held(row.out), held(row.err), row.end, scratch);
    EXPECT_EQ(lot::facts(o.c).name, lot::facts(row.c).name);
    // The line of 250 bytes is expected cut to its first 200, behind the 11 bytes of "statut 5 :
    // ".
    const std::string detail = row.detail != nullptr ? row.detail : "statut 5 : " + std::string(200, 'x');
    EXPECT_EQ(std::string(o.detail), detail);
  }
}

TEST(LotVerdict, MoreThanTheCheckerWritesIsNoForm) {
  // The same form as the table's first row, a pass with an empty standard error, so the overflow
  // mark alone changes the verdict.
  std::string out = banner + "\nNom du fichier = d\n" + end_banner + "\n";
  std::string err;
  // One stream is marked at a time, to show that either suffices, even standard error with no
  // bytes in it.
  for (const bool out_cut : {true, false}) {
    platform::captured o = held(out);
    platform::captured e = held(err);
    (out_cut ? o : e).overflowed = true;
    char bytes[64];
    lot::text_buffer scratch = lot::buffer_over(bytes);
    const lot::outcome got = lot::read_outcome(o, e, exited(0), scratch);
    EXPECT_EQ(got.c, lot::code::unknown_output);
    EXPECT_EQ(std::string(got.detail), "statut 0");
  }
}

}  // namespace
