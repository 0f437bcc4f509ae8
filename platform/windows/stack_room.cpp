// Stack left to the handler of a stack overflow on Windows.
#include "platform/windows/stack_room.h"

#include <windows.h>

namespace platform {

namespace {

// The dispatch of the overflow, then the raise and the report it is resumed in.
constexpr ULONG overflow_room = 64 * 1024;
constexpr ULONG_PTR page_size = 4096;

// Windows commits a stack as it grows, behind a guard page that moves down;
// with the guarantee it raises the overflow while the room is left. Where the
// whole stack is committed at once (Wine's main thread), the only guard page
// sits at the very end and the overflow comes with one page left, too little
// to dispatch it. A guard page `overflow_room` above the end gives the
// system a guard to move down again, and so the same room. After an
// overflow the pages down to the end are committed and the guard is gone,
// on Windows' growing stacks too: setting it again there re-arms the stack,
// as the C run-time's _resetstkoflw would.
void guard_committed_stack() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  auto* page = reinterpret_cast<void*>(low + 2 * page_size + overflow_room);
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(page, &region, sizeof region) != sizeof region) return;
  if (region.State != MEM_COMMIT || (region.Protect & PAGE_GUARD) != 0) return;
  DWORD previous = 0;
  // Without it the overflow is still raised, with the room the system leaves.
  static_cast<void>(VirtualProtect(page, page_size, PAGE_READWRITE | PAGE_GUARD, &previous));
}

}  // namespace

void keep_stack_room_for_overflow() {
  ULONG room = overflow_room;
  // Fails only for a stack smaller than the room itself.
  static_cast<void>(SetThreadStackGuarantee(&room));
  guard_committed_stack();
}

}  // namespace platform
