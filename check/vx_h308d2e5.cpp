// The check run: keyword lines, the format code and the data-file name of the descriptor.
#include "check/vx_h308d2e5.h"

#include <array>
#include <cstring>
#include <string_view>

#include "check/where_writer.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "storage/scratch.h"
#include "storage/storage.h"
#include "text_io/text_io.h"

namespace check {

const failures::exception_data PROBLEME = failures::named_kind("VX_H308D2E5.PROBLEME");

namespace {

// The line buffers are not cleared: a read stores each position it counts,
// and no position past the count is looked at.
struct descriptor_buffers {
  text_io::file_type ftxt = nullptr;
  std::array<char, 255> str;
  std::int32_t lon = 0;
  std::int32_t code_format = 0;
  std::array<char, 80> str_nom_fichier;
  std::int32_t lon_nom_fichier = 0;
  text_io::field_seen code_seen;  // where the format code's field began
  where_record where;
};

bool is_keyword(const descriptor_buffers& d, std::string_view keyword) {
  return static_cast<std::size_t>(d.lon) == keyword.size() &&
         std::string_view(d.str.data(), keyword.size()) == keyword;
}

// A failed check: its error line, then PROBLEME with the place of the check.
[[noreturn]] void probleme(std::string_view error_line, std::string_view where) {
  text_io::put_line(error_line);
  failures::raise_exception(PROBLEME, where);
}

// Read `read` of the sequence into `str`, or into the name's buffer.
void read_line(descriptor_buffers& d, std::int32_t read, std::span<char> str, std::int32_t& lon) {
  begin_read(d.where, read, d.ftxt);
  read_took(d.where, str.data(), lecture_ligne(d.ftxt, str, lon));
}

void read_line(descriptor_buffers& d, std::int32_t read) { read_line(d, read, d.str, d.lon); }

void read_code(descriptor_buffers& d) {
  begin_read(d.where, 3, d.ftxt);
  d.code_format = text_io::iio::get(d.ftxt, d.code_seen);
  code_read(d.where, d.ftxt, d.code_seen);
}

void write_result(const descriptor_buffers& d) {
  constexpr std::string_view label = "Nom du fichier = ";
  // lecture_ligne keeps the count within the buffer; a count outside it would
  // come out huge and be refused by the size checks, never wrap to a small line.
  const std::string_view nom(d.str_nom_fichier.data(), static_cast<std::size_t>(d.lon_nom_fichier));
  const std::size_t length = storage::size_sum(label.size(), nom.size());
  char* line = storage::scratch_allocate(length);
  std::memcpy(line, label.data(), label.size());
  std::memcpy(line + label.size(), nom.data(), nom.size());
  text_io::put_line({line, length});
}

void check_descriptor(descriptor_buffers& d) {
  text_io::put_line("Debut d'execution du programme Ada VX_H308D2E5");
  text_io::open(d.ftxt, text_io::file_mode::in_file, "VX_H308D2E1.txt", "");
  read_line(d, 1);
  if (!is_keyword(d, "\\\\MOLVAN-PESKET")) {
    probleme("ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU", "vx_h308d2e5:47");
  }
  read_line(d, 2);
  if (!is_keyword(d, "\\\\FORMAT")) probleme("ERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU", "vx_h308d2e5:53");
  read_code(d);
  read_line(d, 4);  // the rest of the format code's line
  if (d.code_format != 2) {
    code_judged(d.where);
    probleme("ERREUR 3 : CODE FORMAT INCORRECT", "vx_h308d2e5:60");
  }
  read_line(d, 5);
  if (!is_keyword(d, "\\\\FICHIERS")) probleme("ERREUR 4 : IDENTIFICATEUR FICHIERS NON RECONNU", "vx_h308d2e5:66");
  read_line(d, 6);  // the line after the files keyword is not looked at
  read_line(d, 7, d.str_nom_fichier, d.lon_nom_fichier);
  read_line(d, 8);
  // The end keyword's error line carries the number 4 too.
  if (!is_keyword(d, "\\\\FINEND")) probleme("ERREUR 4 : IDENTIFICATEUR FINEND NON RECONNU", "vx_h308d2e5:75");
  text_io::close(d.ftxt);
  write_result(d);
  text_io::put_line("Fin   d'execution du programme Ada VX_H308D2E5");
}

where_outcome check_or_report(descriptor_buffers& d) {
  if (failures::completes([&] { check_descriptor(d); })) return where_outcome::pass;
  if (!failures::is_current(PROBLEME)) failures::pass_on();
  text_io::put_line("ERREUR : FORMAT NON CONFORME");
  return where_outcome::reject;
}

// A failure that leaves the check: the read it stopped, and the format
// code's place when it was that read's.
void write_failure(descriptor_buffers& d) {
  if (d.where.current.read == 3) code_read(d.where, d.ftxt, d.code_seen);
  write_where(d.where, where_outcome::failure, &failures::current_occurrence());
}

}  // namespace

void vx_h308d2e5() {
  descriptor_buffers d;
  d.where = where_at_start();
  const storage::scratch_mark mark = storage::scratch_mark_now();
  where_outcome outcome = where_outcome::failure;
  if (!failures::completes([&] { outcome = check_or_report(d); })) {
    write_failure(d);
    // Releasing the scratch storage may not change the failure that passes.
    failures::exception_occurrence passing;  // filled by save_occurrence
    failures::save_occurrence(passing, failures::current_occurrence());
    storage::scratch_release(mark);
    failures::reraise_occurrence_no_defer(passing);
  }
  storage::scratch_release(mark);
  write_where(d.where, outcome, nullptr);
}

}  // namespace check
