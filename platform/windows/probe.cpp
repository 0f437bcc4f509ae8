// Telling whether a byte above a faulting address is readable, on Windows.
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace platform {

// The system's description of the page answers without touching it, so no
// second fault is dispatched while the first one is handled. A guard page
// is not readable: reading it would fault (and take its guard away).
bool probe_readable(const void* address) {
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(address, &region, sizeof region) != sizeof region) return false;
  return region.State == MEM_COMMIT && (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) == 0;
}

bool is_stack_overflow_address(const void* address) {
  return probe_readable(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(address) + stack_probe_distance));
}

}  // namespace platform
