// What a run of the checker writes (its banners, its checks' lines, the
// failure report, the outcome of a run), and descriptors built from their
// eight parts: the expectations every test of the checker shares. Plain C++,
// so that the test programs without GoogleTest share them too; the check of
// a run against an outcome is expect_outcome.h.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace checker_output {

// The same text with every line feed preceded by a carriage return.
inline std::string with_cr_lf(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

inline constexpr std::string_view descriptor_name = "VX_H308D2E1.txt";

inline const std::string start_banner = "Debut d'execution du programme Ada VX_H308D2E5\n";
inline const std::string end_banner = "Fin   d'execution du programme Ada VX_H308D2E5\n";
inline const std::string format_non_conforme = "ERREUR : FORMAT NON CONFORME\n";

inline const std::string erreur_1 = "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU";
inline const std::string erreur_2 = "ERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU";
inline const std::string erreur_3 = "ERREUR 3 : CODE FORMAT INCORRECT";
inline const std::string erreur_4_fichiers = "ERREUR 4 : IDENTIFICATEUR FICHIERS NON RECONNU";
inline const std::string erreur_4_finend = "ERREUR 4 : IDENTIFICATEUR FINEND NON RECONNU";

inline const std::string name_error = "ADA.IO_EXCEPTIONS.NAME_ERROR";
inline const std::string use_error = "ADA.IO_EXCEPTIONS.USE_ERROR";
inline const std::string end_error = "ADA.IO_EXCEPTIONS.END_ERROR";
inline const std::string data_error = "ADA.IO_EXCEPTIONS.DATA_ERROR";
inline const std::string device_error = "ADA.IO_EXCEPTIONS.DEVICE_ERROR";
inline const std::string storage_error = "STORAGE_ERROR";
inline const std::string program_error = "PROGRAM_ERROR";
inline const std::string constraint_error = "CONSTRAINT_ERROR";
inline const std::string instance_message = "a-tiinio:71 instantiated at vx_h308d2e5:21";

// Standard output of a run whose descriptor passed every check.
inline std::string passed(std::string_view data_file_name) {
  return start_banner + "Nom du fichier = " + std::string(data_file_name) + "\n" + end_banner;
}

// Standard output of a run whose descriptor failed the check of `error_line`.
inline std::string failed(std::string_view error_line) {
  return start_banner + std::string(error_line) + "\n" + format_non_conforme;
}

// The failure report on standard error for an unhandled failure. The report's
// own tests (tests/e2e/report_test.cpp) spell it out byte for byte instead,
// so that this form is held to them.
inline std::string report(std::string_view printed_name, std::string_view message) {
  return "\nraised " + std::string(printed_name) + " : " + std::string(message) + "\n";
}

// The report of a failure raised without a message.
inline std::string report(std::string_view printed_name) { return "\nraised " + std::string(printed_name) + "\n"; }

// A descriptor, line by line, each part with its own line ends; by default it
// passes every check with the data-file name "releve.dat".
struct descriptor_parts {
  std::string molvan = "\\\\MOLVAN-PESKET\n";
  std::string format = "\\\\FORMAT\n";
  std::string code = "2\n";
  std::string fichiers = "\\\\FICHIERS\n";
  std::string any = "Fichier de donnees du releve\n";
  std::string name = "releve.dat\n";
  std::string finend = "\\\\FINEND\n";

  std::string joined() const { return molvan + format + code + fichiers + any + name + finend; }
};

// What a whole run gives: both streams and the exit status.
struct outcome {
  std::string out;
  std::string err;
  int status;
};

// The run of a descriptor that passed every check, with `data_file_name`.
inline outcome passed_run(std::string_view data_file_name) { return {passed(data_file_name), "", 0}; }

// A run that ended with the report of a failure after `out`.
inline outcome failed_run(std::string out, std::string report_text) {
  return {std::move(out), std::move(report_text), 1};
}

}  // namespace checker_output
