// The batch: the directories checked a few at a time under supervision,
// their records written in the order of the input as soon as they may.
#pragma once

#include <cstddef>

#include "lot/options.h"
#include "platform/spawn.h"

namespace lot {

// Checks every directory that `s` names (or standard input lists) with
// `checker`, `jobs` at a time; gives the exit status.
int run_batch(const settings& s, const platform::companion_handles& self, const char* checker, std::size_t jobs);

}  // namespace lot
