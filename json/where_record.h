// The checker's record of where its check stopped, as the companion reads it from the side channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lot {

// What the record says; `known` false when the checker wrote none that
// reads as one (a checker of another version, a run cut short).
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

// A field's value in decimal into `buffer`, or empty when not known.
std::string_view decimal_or_empty(std::int64_t value, char (&buffer)[24]);

}  // namespace lot
