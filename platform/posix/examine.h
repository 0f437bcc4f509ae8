// What the companion finds of a directory and of its descriptor before a
// check, through O_PATH descriptors and fstatat alone: no content opened.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/spawn.h"

namespace platform {

// The directory `directory` (`length` bytes, at least one: the batch
// finishes an empty name itself) held as an O_PATH descriptor in `fd`, its
// links followed by the rule of safe_path.h unless `rules.any_file`;
// started, or why not (the descriptor is then closed).
start_outcome hold_directory(const char* directory, std::size_t length, const check_rules& rules, uid_t follower,
                             int& fd);
// The descriptor in the held directory: unsafe_link, special_file, or
// started for every other case, the ones the checker itself reports included.
start_outcome examine_descriptor(int directory_fd, uid_t follower);

}  // namespace platform
