// The form string of an open: folding to lower case and the search for one keyword's value.
#pragma once

#include <optional>
#include <string_view>

namespace text_io {

// Letters "A" to "Z" become "a" to "z"; no other character changes.
char fold(char c);

// The value given to `keyword` (lower case) in `form` as folded: it runs
// from after the "=" up to the next "," or NUL or the end; nothing when the
// keyword is not followed by "=" anywhere. The keyword need not start the
// form or follow a comma. The value is a part of `form` itself, not folded.
std::optional<std::string_view> form_parameter(std::string_view form, std::string_view keyword);

// `text` folded equals `lower`.
bool folded_equals(std::string_view text, std::string_view lower);

}  // namespace text_io
