// The system's error numbers as the companion's reasons.
#pragma once

#include <cerrno>
#include <cstdint>

#include "platform/spawn.h"

namespace platform {

inline constexpr start_outcome refused(start_result result, refusal reason, int error) {
  return {result, reason, static_cast<std::uint32_t>(error), step::none};
}

inline refusal reason_of(int error) {
  switch (error) {
    case ENOENT: return refusal::no_such_name;
    case ENOTDIR: return refusal::not_a_directory;
    case EACCES: return refusal::permission;
    case EPERM: return refusal::not_permitted;
    case ENAMETOOLONG: return refusal::name_too_long;
    case ELOOP: return refusal::link_loop;
    case ENOEXEC: return refusal::unknown_format;
    case EAGAIN:
    case ENOMEM:
    case EMFILE:
    case ENFILE: return refusal::no_resources;
    case EIO: return refusal::input_output;
    case EFBIG: return refusal::file_too_large;
    case E2BIG: return refusal::arguments_too_long;
    case ECHILD: return refusal::no_child;
    default: return refusal::other;
  }
}

inline bool out_of_resources(int error) {
  return error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE;
}

// A step of the companion's that failed: the start failed, for its reason.
inline start_outcome refused_at(step where, int error) {
  return {start_result::failed, reason_of(error), static_cast<std::uint32_t>(error), where};
}

// A step that found the system out of resources: tried again once a child
// ended, else the start's failure at that step.
inline start_outcome busy_at(step where, int error) {
  return {start_result::busy, refusal::no_resources, static_cast<std::uint32_t>(error), where};
}

}  // namespace platform
