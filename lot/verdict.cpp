// Reading the checker's run: its exit status, then the exact lines it writes
// for a pass, a rejection or a failure report, with LF or CR LF line marks.
#include "lot/verdict.h"

#include <array>

#include "lot/text.h"

namespace lot {

namespace {

constexpr std::string_view start_banner = "Debut d'execution du programme Ada VX_H308D2E5";
constexpr std::string_view end_banner = "Fin   d'execution du programme Ada VX_H308D2E5";
constexpr std::string_view name_label = "Nom du fichier = ";
constexpr std::string_view not_conforming = "ERREUR : FORMAT NON CONFORME";
constexpr std::size_t longest_name = 80;

struct known_line {
  std::string_view text;
  code c;
};

constexpr std::array<known_line, 5> error_lines{{
    {"ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU", code::erreur1},
    {"ERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU", code::erreur2},
    {"ERREUR 3 : CODE FORMAT INCORRECT", code::erreur3},
    {"ERREUR 4 : IDENTIFICATEUR FICHIERS NON RECONNU", code::erreur4_fichiers},
    {"ERREUR 4 : IDENTIFICATEUR FINEND NON RECONNU", code::erreur4_finend},
}};

// The printed names of the kinds that can reach a report.
constexpr std::array<known_line, 8> failure_kinds{{
    {"ADA.IO_EXCEPTIONS.NAME_ERROR", code::name_error},
    {"ADA.IO_EXCEPTIONS.DATA_ERROR", code::data_error},
    {"ADA.IO_EXCEPTIONS.END_ERROR", code::end_error},
    {"ADA.IO_EXCEPTIONS.USE_ERROR", code::use_error},
    {"ADA.IO_EXCEPTIONS.DEVICE_ERROR", code::device_error},
    {"STORAGE_ERROR", code::storage_error},
    {"PROGRAM_ERROR", code::program_error},
    {"CONSTRAINT_ERROR", code::constraint_error},
}};

bool take(std::string_view& rest, std::string_view piece) {
  if (!begins_with(rest, piece)) return false;
  rest.remove_prefix(piece.size());
  return true;
}

// The line mark that the output uses, from the first one in it.
std::string_view take_mark(std::string_view& rest) {
  if (take(rest, "\r\n")) return "\r\n";
  if (take(rest, "\n")) return "\n";
  return {};
}

std::string_view view(const platform::captured& c) { return {c.bytes, c.length}; }

constexpr outcome unknown{code::unknown_output, {}};

// Status 0: the banners round the name, or an error line and its sequel.
outcome completed_check(std::string_view rest) {
  if (!take(rest, start_banner)) return unknown;
  const std::string_view mark = take_mark(rest);
  if (mark.empty()) return unknown;
  if (take(rest, name_label)) {
    // The name holds no LF (it is one line), so the end banner is found from the end.
    const std::size_t tail = mark.size() + end_banner.size() + mark.size();
    if (rest.size() < tail) return unknown;
    const std::string_view name = first_bytes(rest, rest.size() - tail);
    // What is left after the name is the end's bytes alone, by its length.
    std::string_view after = after_bytes(rest, name.size());
    if (!take(after, mark) || !take(after, end_banner) || !take(after, mark)) return unknown;
    if (name.size() > longest_name || name.find('\n') != std::string_view::npos) return unknown;
    return {code::ok, name};
  }
  for (const known_line& line : error_lines) {
    std::string_view after = rest;
    if (take(after, line.text) && take(after, mark) && take(after, not_conforming) && take(after, mark) &&
        after.empty()) {
      return {line.c, line.text};
    }
  }
  return unknown;
}

// Status 1: a report alone on standard error, after the start banner's line
// alone or nothing.
outcome failure_report(std::string_view out, std::string_view err) {
  if (!out.empty() && (!take(out, start_banner) || take_mark(out).empty() || !out.empty())) return unknown;
  const std::string_view mark = take_mark(err);
  if (mark.empty() || !take(err, "raised ") || !ends_in(err, mark)) return unknown;
  err.remove_suffix(mark.size());
  if (err.find('\n') != std::string_view::npos) return unknown;
  for (const known_line& kind : failure_kinds) {
    std::string_view message = err;
    if (!take(message, kind.text)) continue;
    if (message.empty() || take(message, " : ")) return {kind.c, message};
  }
  return unknown;
}

// Status, then the first line that is not empty of what the checker wrote on
// standard error.
outcome unknown_form(std::string_view err, std::uint32_t status, text_buffer& scratch) {
  scratch.add("statut ");
  scratch.add_decimal(status);
  const std::size_t start = err.find_first_not_of("\r\n");
  err.remove_prefix(start == std::string_view::npos ? err.size() : start);
  const std::string_view first_line = first_bytes(err, err.find_first_of("\r\n"));
  if (!first_line.empty()) {
    scratch.add(" : ");
    scratch.add(first_bytes(first_line, 200));
  }
  return {code::unknown_output, scratch.view()};
}

outcome ended_by(platform::child_end end, text_buffer& scratch) {
  if (end.kind == platform::end_kind::signalled) {
    scratch.add("signal ");
    scratch.add_decimal(end.value);
  } else {
    scratch.add("exception 0x");
    scratch.add_hex(end.value, 8);
  }
  return {code::checker_signal, scratch.view()};
}

}  // namespace

outcome read_outcome(const platform::captured& out, const platform::captured& err, platform::child_end end,
                     text_buffer& scratch) {
  if (end.kind != platform::end_kind::exited) return ended_by(end, scratch);
  outcome found = unknown;
  if (out.overflowed || err.overflowed) found = unknown;  // more than the checker ever writes
  else if (end.value == 0 && err.length == 0) found = completed_check(view(out));
  else if (end.value == 1) found = failure_report(view(out), view(err));
  if (found.c != code::unknown_output) return found;
  return unknown_form(view(err), end.value, scratch);
}

}  // namespace lot
