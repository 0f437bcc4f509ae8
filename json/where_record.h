// The side channel's record of where a check stopped, defined once: its keys,
// the checker's writing of it and the companion's reading of it. One flat
// JSON object on one line: numbers, strings and nulls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/json_string.h"

namespace json {

// The record's keys, in the order the checker writes them; text_bytes only
// where the text is no UTF-8, kind and message only after a failure.
namespace where_key {
constexpr std::string_view read = "read";
constexpr std::string_view check = "check";
constexpr std::string_view line = "line";
constexpr std::string_view column = "column";
constexpr std::string_view page = "page";
constexpr std::string_view text = "text";
constexpr std::string_view text_bytes = "text_bytes";
constexpr std::string_view outcome = "outcome";
constexpr std::string_view kind = "kind";
constexpr std::string_view message = "message";
}  // namespace where_key

// What the checker writes: one read of its sequence as the descriptor's
// counters stood where its text begins, and how the check ended.
struct where_written {
  std::int32_t read;         // 0 .. 8
  std::string_view check;    // the word for what the read was for
  bool counted;              // false: the counters are null (the descriptor was not open)
  std::int32_t line;
  std::int32_t column;
  std::int32_t page;
  std::string_view text;     // the exact bytes the read took
  std::string_view outcome;  // pass, reject or failure
  bool failed;               // a failure's kind and message follow
  std::string_view kind;
  std::string_view message;
};

// The room a record takes at most, for a text, a kind and a message of at
// most these lengths, each escaped at worst and the text in base64 beside.
constexpr std::size_t where_capacity(std::size_t text, std::size_t kind, std::size_t message) {
  return 512 + string_capacity(text) + base64_length(text) + string_capacity(message) + string_capacity(kind);
}

// The record and its line feed into `out` (`capacity` bytes); its length. A
// string for which the room is short is left out rather than cut.
std::size_t write_where(const where_written& record, char* out, std::size_t capacity);

// What the companion reads of it; `known` false when the checker wrote none
// that reads as one (a checker of another version, a run cut short).
struct where_fields {
  bool known = false;
  std::int32_t read = 0;     // 0 .. 8
  std::int64_t line = -1;    // -1: null (the descriptor was not open)
  std::int64_t column = -1;
  char check[24] = {};       // the word for what the read was for
  std::size_t check_length = 0;
  char text[256] = {};       // the exact bytes the read took (text_bytes when given)
  std::size_t text_length = 0;
};

// Reads the one line that the checker wrote on the side channel.
where_fields read_where(std::string_view record);

}  // namespace json
