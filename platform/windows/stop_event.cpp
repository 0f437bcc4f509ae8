// The console control handler: it runs on a thread of its own, so it only
// notes the stop and sets the event that the wait takes.
#include "platform/windows/stop_event.h"
#include "platform/spawn.h"

#include <windows.h>

namespace platform {

namespace {

// The one state the handler's thread shares with the companion's.
volatile LONG received = 0;
HANDLE stop = nullptr;

BOOL WINAPI note_stop(DWORD type) {
  LONG signal_number = 0;
  switch (type) {
    case CTRL_C_EVENT: signal_number = 2; break;
    case CTRL_BREAK_EVENT: signal_number = 21; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal_number = 1; break;
    default: return FALSE;
  }
  InterlockedCompareExchange(&received, signal_number, 0);
  SetEvent(stop);
  return TRUE;
}

}  // namespace

bool catch_stop_events() {
  stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return stop != nullptr && SetConsoleCtrlHandler(note_stop, TRUE) != 0;
}

void* stop_event() { return stop; }

void forget_stop_signal() {
  InterlockedExchange(&received, 0);
  if (stop != nullptr) ResetEvent(stop);
}

int stop_signal_received() { return static_cast<int>(InterlockedCompareExchange(&received, 0, 0)); }

}  // namespace platform
