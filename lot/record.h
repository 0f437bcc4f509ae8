// One record per directory: tab-separated fields or a JSON object, a line each.
#pragma once

#include <cstddef>
#include <string_view>

#include "lot/codes.h"
#include "lot/text.h"

namespace lot {

enum class record_format { tsv, json };

// The most bytes a record takes for fields of at most these lengths: an
// escape takes at most 6 bytes for a byte of the JSON form.
constexpr std::size_t record_capacity(std::size_t directory_length, std::size_t detail_length) {
  return 6 * (directory_length + detail_length) + 128;
}

// The record's line, its line feed included. TSV: directory, verdict, code
// and detail, tab-separated, with \t \r \n \0 and \\ for a tab, CR, LF, NUL
// and backslash. JSON: "dir", "verdict", "code", "detail", each byte above
// 127 read as the Latin-1 character of that number.
void write_record(text_buffer& into, record_format format, std::string_view directory, code c,
                  std::string_view detail);

}  // namespace lot
