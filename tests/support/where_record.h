// The side channel's record read back: a flat JSON object of numbers, strings and nulls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

// One value of the record: a number, a string (decoded to its bytes) or null.
struct json_value {
  bool is_null = false;
  bool is_string = false;
  std::int64_t number = 0;
  std::string text;
};

// The keys of one line holding one JSON object, in any order; nullopt when
// the line is not one such object ended by a line feed.
std::optional<std::map<std::string, json_value>> parse_flat_object(std::string_view line);

// The bytes of standard base64 (padded); nullopt for anything else.
std::optional<std::string> from_base64(std::string_view text);

}  // namespace test_support
