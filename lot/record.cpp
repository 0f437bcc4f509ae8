// The two record forms and their escapes.
#include "lot/record.h"

#include "json/json_string.h"
#include "lot/shell_word.h"

namespace lot {

// Turns a directory's result into one line, tab-separated or JSON, appended to the caller's
// text_buffer. The overloads that take a code gather their fields in an array on the stack and
// pass it to the span overload, which frames the line and sends each field to the TSV or the JSON
// writer. None of them returns a status: a piece that finds no room shows only in the buffer's
// overflowed flag.
std::string_view decimal_or_empty(std::int64_t value, char (&buffer)[24]) {
  if (value < 0) return {};
  std::size_t n = sizeof buffer;
  auto left = static_cast<std::uint64_t>(value);
  // Digits come lowest first, so they fill the buffer from its end: 407 puts 7 at index 23, 0 at
  // 22 and 4 at 21, and the view starts at 21. Testing after the body gives zero its one digit.
  do {
    buffer[--n] = static_cast<char>('0' + left % 10);
    left /= 10;
  } while (left != 0);
  return {buffer + n, sizeof buffer - n};
}

namespace {

void add_tsv_field(text_buffer& into, std::string_view field, bool on_terminal) {
  if (on_terminal && holds_control(field)) {
    add_shell_word(into, field);
    return;
  }
  for (const char c : field) {
    switch (c) {
      case '\t': into.add("\\t"); break;
      case '\r': into.add("\\r"); break;
      case '\n': into.add("\\n"); break;
      case '\0': into.add("\\0"); break;
      // Without this, a backslash followed by t in a name would read the same as an escaped tab.
      case '\\': into.add("\\\\"); break;
      default: into.add_byte(static_cast<unsigned char>(c));
    }
  }
}

// The room for `wanted` more bytes, or null (and the text marked cut).
char* room_for(text_buffer& into, std::size_t wanted) {
  if (into.capacity - into.length >= wanted) return into.bytes + into.length;
  into.overflowed = true;
  return nullptr;
}

void add_json_string(text_buffer& into, std::string_view value) {
  // The writer is given no limit, so its room is secured first; when that is refused, none of the
  // string is written.
  if (char* at = room_for(into, json::string_capacity(value.size()))) into.length += json::write_string(value, at);
}

void add_json_member(text_buffer& into, const record_field& f, bool first) {
  into.add(first ? "\"" : ",\"");
  into.add(f.key);
  into.add("\":");
  if (f.bare) {
    // An empty bare value, as decimal_or_empty gives for a negative number, must still leave valid
    // JSON.
    into.add(f.value.empty() ? "null" : f.value);
    return;
  }
  add_json_string(into, f.value);
  if (json::is_utf8(f.value)) return;
  into.add(",\"");
  into.add(f.key);
  into.add("_bytes\":\"");
  if (char* at = room_for(into, json::base64_length(f.value.size()))) into.length += json::write_base64(f.value, at);
  into.add("\"");
}

}  // namespace

void write_record(text_buffer& into, record_format format, std::span<const record_field> fields) {
  if (format == record_format::json) into.add("{");
  bool first = true;
  for (const record_field& f : fields) {
    if (format == record_format::json) add_json_member(into, f, first);
    else {
      if (!first) into.add("\t");
      add_tsv_field(into, f.value, format == record_format::tsv_on_terminal);
    }
    first = false;
  }
  if (format == record_format::json) into.add("}");
  into.add("\n");
}

void write_record(text_buffer& into, record_format format, std::string_view directory, code c,
                  std::string_view detail) {
  const code_facts& f = facts(c);
  const record_field fields[] = {
      {"dir", directory}, {"verdict", verdict_name(f.verdict_of)}, {"code", f.name}, {"detail", detail}};
  write_record(into, format, fields);
}

void write_record(text_buffer& into, record_format format, std::string_view directory, code c,
                  std::string_view detail, const json::where_fields& where, bool tsv_where) {
  const code_facts& f = facts(c);
  const bool passed = f.verdict_of == verdict::pass;
  // In TSV a pass gets the extra columns too, left empty, so every row written with `tsv_where`
  // has seven.
  if (format == record_format::json ? passed : !tsv_where) {
    write_record(into, format, directory, c, detail);
    return;
  }
  // The fields' views point into these arrays, so each number needs its own, alive until the
  // record is written.
  char line[24];
  char column[24];
  char read[24];
  const bool told = where.known && !passed;
  const record_field fields[] = {{"dir", directory},
                                 {"verdict", verdict_name(f.verdict_of)},
                                 {"code", f.name},
                                 {"detail", detail},
                                 {"line", told ? decimal_or_empty(where.line, line) : "", true},
                                 {"column", told ? decimal_or_empty(where.column, column) : "", true},
                                 {"read", told ? decimal_or_empty(where.read, read) : "", true}};
  write_record(into, format, fields);
}

}  // namespace lot
