// The failure report: the end of a run by a failure that no handler took.
#pragma once

#include <string_view>

namespace failures {

// Writes one character to the platform's standard error stream.
void put_char_stderr(char c);
// Writes the text to standard error, character by character, without its carriage returns.
void to_stderr(std::string_view text);

// Reports the current occurrence after the end-of-run clean-up and ends the
// process with status 1.
[[noreturn]] void unhandled_exception_terminate();

}  // namespace failures
