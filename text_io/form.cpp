// Form folding and the keyword search used by open's "shared" setting.
#include "text_io/form.h"

#include <algorithm>

namespace text_io {

namespace {

// form[start, start + length), which the caller keeps inside the form. Not
// substr: its range check throws, and a throw links the C++ library's whole
// exception machinery into the program.
std::string_view part(std::string_view form, std::size_t start, std::size_t length) {
  return {form.data() + start, length};
}

}  // namespace

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool folded_equals(std::string_view text, std::string_view lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                    [](char a, char b) { return fold(a) == b; });
}

std::optional<std::string_view> form_parameter(std::string_view form, std::string_view keyword) {
  const std::size_t k = keyword.size();
  for (std::size_t j = k; j < form.size(); ++j) {
    if (form[j] != '=' || !folded_equals(part(form, j - k, k), keyword)) continue;
    std::size_t stop = j + 1;
    while (stop < form.size() && form[stop] != ',' && form[stop] != '\0') ++stop;
    return part(form, j + 1, stop - (j + 1));
  }
  return std::nullopt;
}

}  // namespace text_io
