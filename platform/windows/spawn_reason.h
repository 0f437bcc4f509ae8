// The system's error codes as the companion's reasons.
#pragma once

#include <windows.h>

#include "platform/spawn.h"

namespace platform {

inline constexpr start_outcome refused(start_result result, refusal reason, DWORD error) {
  return {result, reason, static_cast<std::uint32_t>(error), step::none};
}

inline refusal reason_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return refusal::no_such_name;
    case ERROR_DIRECTORY: return refusal::not_a_directory;
    case ERROR_ACCESS_DENIED: return refusal::permission;
    case ERROR_FILENAME_EXCED_RANGE: return refusal::name_too_long;
    case ERROR_BAD_EXE_FORMAT: return refusal::unknown_format;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_TOO_MANY_OPEN_FILES: return refusal::no_resources;
    default: return refusal::other;
  }
}

inline start_outcome refused_at(step where, DWORD error) {
  return {start_result::failed, reason_of(error), static_cast<std::uint32_t>(error), where};
}

// A step that found the system out of resources: tried again once a child
// ended, else the start's failure at that step.
inline start_outcome busy_at(step where, DWORD error) {
  return {start_result::busy, refusal::no_resources, static_cast<std::uint32_t>(error), where};
}

}  // namespace platform
