// One record per directory: tab-separated fields or a JSON object, a line each.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "lot/codes.h"
#include "lot/text.h"
#include "json/where_record.h"

namespace lot {

// tsv_on_terminal: TSV for standard output on a terminal, where a field that
// holds a control byte is written as one shell word (lot/shell_word.h) in
// place of its escapes, so that no name can act on the terminal.
enum class record_format { tsv, json, tsv_on_terminal };

// A record's field: its JSON key and its bytes. The record's fields are
// written in the order given; TSV keeps the values alone.
struct record_field {
  std::string_view key;
  std::string_view value;
  bool bare = false;  // a JSON number or null, written as it is
};

// The most bytes a record takes for fields of `value_bytes` bytes in all
// (`field_count` of them): a byte takes at most 6 in a JSON string, and 4/3
// more in the base64 copy kept beside a string that is not UTF-8; at most
// 7 in a shell word.
constexpr std::size_t record_capacity(std::size_t value_bytes, std::size_t field_count = 8) {
  return 8 * value_bytes + 48 * field_count + 16;
}

// The record's line, its line feed included. TSV: the values tab-separated,
// with \t \r \n \0 and \\ for a tab, CR, LF, NUL and backslash (on a
// terminal, a value that holds a control byte as a shell word). JSON: an
// object of the keys and their strings; a value that is not valid UTF-8 has
// U+FFFD for each bad sequence, and its exact bytes in base64 under the key
// with "_bytes" added, right after it.
void write_record(text_buffer& into, record_format format, std::span<const record_field> fields);

// A field's value in decimal into `buffer`, or empty when not known.
std::string_view decimal_or_empty(std::int64_t value, char (&buffer)[24]);

// The four fields every record has: "dir", "verdict", "code", "detail".
void write_record(text_buffer& into, record_format format, std::string_view directory, code c,
                  std::string_view detail);

// The same with where the check stopped, from the checker's side channel:
// JSON adds "line", "column" and "read" to a reject or a failure (null
// where the record tells none); TSV adds them as three more columns only
// when `tsv_where`, empty where none is told and for a pass.
void write_record(text_buffer& into, record_format format, std::string_view directory, code c,
                  std::string_view detail, const json::where_fields& where, bool tsv_where);

}  // namespace lot
