// The descriptor check run and its own failure kind.
#pragma once

#include <span>

#include "failures/exception_data.h"
#include "text_io/text_io.h"

namespace check {

// Raised by every failed check and handled by the check run itself.
extern const failures::exception_data PROBLEME;

// One line of the descriptor into `str` (positions from 1); gives the line's
// length without one trailing carriage return, and returns the count of
// bytes that the read stored, that carriage return included.
std::int32_t lecture_ligne(text_io::file_type ftxt, std::span<char> str, std::int32_t& lon);

// The check run: one pass over "VX_H308D2E1.txt" in the current directory.
void vx_h308d2e5();

}  // namespace check
