// libFuzzer target: the whole check run in process on an arbitrary descriptor,
// its output caught in a memory stream, checked for the shape of one of the
// three outcomes and against the reference reading of the descriptor. The
// first input byte chooses how the descriptor comes: its low bit clear, as a
// regular file; set, as a stream that is not regular (a pipe, read without
// look-ahead). The rest of the input is the descriptor. The run's record of
// where it stopped, on its side channel (a pipe), is checked against the
// reference's place: read, line, column, page and the bytes taken.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check/vx_h308d2e5.h"
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "storage/scratch.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_reading.h"
#include "tests/fuzz/seams/descriptor_stream.h"
#include "tests/support/where_record.h"
#include "text_io/standard_files.h"
#include "text_io/text_io_impl.h"

namespace {

using fuzz_support::broken;

constexpr std::string_view start_banner = "Debut d'execution du programme Ada VX_H308D2E5\n";
constexpr std::string_view end_banner = "Fin   d'execution du programme Ada VX_H308D2E5\n";
constexpr std::string_view result_label = "Nom du fichier = ";
constexpr std::string_view verdict = "ERREUR : FORMAT NON CONFORME\n";

char output_name[] = "*fuzz-output";
int where_read_end = -1;  // the side channel's pipe, which each run writes one record to
char empty_form[] = "";

// An output text file on `stream` that, like a standard file, is never closed by `close`.
text_io::text_afcb output_record(std::FILE* stream) {
  text_io::text_afcb record{};
  record.stream = stream;
  record.name = output_name;
  record.form = empty_form;
  record.mode = text_io::file_mode::out_file;
  record.is_system_file = true;
  record.is_text_file = true;
  record.shared_status = text_io::shared_status_type::none;
  record.access_method = 'T';
  record.page = record.line = record.col = 1;
  return record;
}

// Closes the files that the run left open, as the end of a run would, so that
// the next input starts with none.
void close_left_open() {
  for (text_io::file_type file = text_io::open_files(); file != nullptr;) {
    text_io::file_type next = file->next;
    if (!file->is_system_file) text_io::close(file);
    file = next;
  }
}

struct observed {
  std::string output;
  fuzz_support::outcome failure;
  std::string where;
};

std::string take_record() {
  std::string record;
  char buffer[4096];
  for (ssize_t got; (got = read(where_read_end, buffer, sizeof buffer)) > 0;) {
    record.append(buffer, static_cast<std::size_t>(got));
  }
  return record;
}

observed run_once(std::string_view input, bool as_pipe) {
  if (as_pipe) {
    fuzz_streams::serve_as_pipe(input);
  } else {
    fuzz_streams::serve_files();
    fuzz_support::write_file("VX_H308D2E1.txt", input);
  }
  char* bytes = nullptr;
  std::size_t length = 0;
  std::FILE* stream = open_memstream(&bytes, &length);
  if (stream == nullptr) std::abort();
  text_io::text_afcb record = output_record(stream);
  record.self = &record;
  text_io::current_output() = &record;
  observed seen;
  if (!failures::completes([] { check::vx_h308d2e5(); })) {
    seen.failure = fuzz_support::current_failure();  // received here, where the run would end
  }
  close_left_open();
  text_io::current_output() = text_io::standard_output();
  if (std::fclose(stream) != 0) std::abort();
  seen.output.assign(bytes, length);
  std::free(bytes);
  seen.where = take_record();
  return seen;
}

bool has_kind(const fuzz_support::outcome& failure, std::initializer_list<const failures::exception_data*> kinds) {
  for (const auto* kind : kinds) {
    if (failure.kind == kind) return true;
  }
  return false;
}

bool is_check_error_line(std::string_view line) {
  for (std::string_view known : {"ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU\n",
                                 "ERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU\n", "ERREUR 3 : CODE FORMAT INCORRECT\n",
                                 "ERREUR 4 : IDENTIFICATEUR FICHIERS NON RECONNU\n",
                                 "ERREUR 4 : IDENTIFICATEUR FINEND NON RECONNU\n"}) {
    if (line == known) return true;
  }
  return false;
}

// One of the three outcomes: passed, a failed check, or a failure with the banner alone.
bool has_outcome_shape(const observed& seen) {
  const std::string_view out = seen.output;
  if (!out.starts_with(start_banner)) return false;
  const std::string_view rest = out.substr(start_banner.size());
  if (seen.failure.kind != nullptr) {
    using namespace failures;
    return rest.empty() && has_kind(seen.failure, {&END_ERROR, &DATA_ERROR, &NAME_ERROR, &USE_ERROR});
  }
  if (rest.starts_with(result_label) && rest.ends_with(end_banner)) {
    const std::string_view name = rest.substr(result_label.size(), rest.size() - result_label.size() - end_banner.size());
    return name.size() <= 81 && name.ends_with('\n') && name.find('\n') == name.size() - 1;
  }
  if (!rest.ends_with(verdict)) return false;
  return is_check_error_line(rest.substr(0, rest.size() - verdict.size()));
}

std::string described(const std::string& output, const fuzz_support::outcome& failure) {
  std::string text = output + " | ";
  text += fuzz_support::kind_name(failure.kind);
  if (failure.kind != nullptr) text += " : " + failure.message;
  return text;
}

}  // namespace

// The record's place as the reference reads the descriptor; empty when it agrees.
std::string where_difference(const std::string& record, const fuzz_reference::where_reading& w) {
  const auto keys = test_support::parse_flat_object(record);
  if (!keys) return "no record of one line";
  const auto number = [&](const char* key) { return keys->count(key) ? keys->at(key).number : -1; };
  std::string text = keys->count("text") ? keys->at("text").text : "";
  if (keys->count("text_bytes")) text = test_support::from_base64(keys->at("text_bytes").text).value_or("(bad)");
  if (number("read") != w.read) return "read " + std::to_string(number("read"));
  if (number("line") != w.at.line || number("column") != w.at.col || number("page") != w.at.page) {
    return "line " + std::to_string(number("line")) + " column " + std::to_string(number("column")) + " page " +
           std::to_string(number("page"));
  }
  if (text != w.text) return "text " + fuzz_support::printable(text);
  return "";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("VXRT_MEMORY_LIMIT");  // no cap on the run-time's heap
  int where[2];
  if (pipe2(where, O_NONBLOCK | O_CLOEXEC) != 0) std::abort();
  where_read_end = where[0];
  if (setenv("VX_H308D2E5_WHERE_FD", std::to_string(where[1]).c_str(), 1) != 0) std::abort();
  if (chdir(fuzz_support::scratch_directory().c_str()) != 0) std::abort();
  text_io::initialize_standard_files();
  storage::scratch_initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool as_pipe = (data[0] & 1) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const observed seen = run_once(input, as_pipe);
  const std::string got = described(seen.output, seen.failure);
  if (!has_outcome_shape(seen)) {
    broken("the output is one of the three outcomes", "passed, a failed check, or a failure after the banner", got,
           input);
  }
  const fuzz_reference::run_reading ref = fuzz_reference::read_descriptor(input, !as_pipe);
  const std::string expected = described(ref.output, {ref.kind, std::string(ref.message)});
  if (got != expected) broken("output and failure as the reference reads the descriptor", expected, got, input);
  const std::string where = where_difference(seen.where, ref.where);
  if (!where.empty()) {
    broken("the record's place as the reference's",
           "read " + std::to_string(ref.where.read) + " line " + std::to_string(ref.where.at.line) + " column " +
               std::to_string(ref.where.at.col) + " page " + std::to_string(ref.where.at.page) + " text " +
               fuzz_support::printable(ref.where.text),
           where + " in " + fuzz_support::printable(seen.where), input);
  }
  return 0;
}
