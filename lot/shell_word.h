// Text for a terminal: a field that holds control bytes written as one shell
// word, as GNU ls shows such a name on a terminal (its shell-escape style).
#pragma once

#include <cstddef>
#include <string_view>

#include "lot/text.h"

namespace lot {

// The length of the control that begins at `at`, 0 when none does: a C0
// byte (below 0x20), DEL, a C1 control in UTF-8 (U+0080 to U+009F, two
// bytes) or a lone byte 0x80 to 0x9F, which an 8-bit terminal takes as one.
// A byte of that range inside a well-formed UTF-8 character is no control.
std::size_t control_length(std::string_view text, std::size_t at);
bool holds_control(std::string_view text);

// `text`, which holds a control, as one word that bash, ksh and zsh read
// back as its exact bytes: runs of controls as $'...' (\a \b \t \n \v \f
// \r, else three octal digits), runs of other bytes in single quotes, each
// quote as \'. Example: a, ESC, b gives 'a'$'\033''b'. At most seven bytes
// for each byte of `text` (a lone control after other bytes: '$'\033').
void add_shell_word(text_buffer& into, std::string_view text);

// `text` as a shell word when it holds a control, else as it is.
void add_shown(text_buffer& into, std::string_view text);

}  // namespace lot
