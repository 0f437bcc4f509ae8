// The batch: the directories checked a few at a time, their records written
// in the order of the input.
#pragma once

#include <cstddef>

#include "lot/options.h"

namespace lot {

// Checks every directory that `s` names (or standard input lists) with
// `checker`, `jobs` at a time; gives the exit status.
int run_batch(const settings& s, const char* checker, std::size_t jobs);

}  // namespace lot
