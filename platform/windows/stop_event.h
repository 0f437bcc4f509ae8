// The console's stop events (Ctrl-C, Ctrl-Break, the console's close) noted
// for the companion's one wait, which the event wakes.
#pragma once

namespace platform {

// Installs the console control handler; false when it could not be.
bool catch_stop_events();
// The event set when a stop came (a HANDLE), for the wait.
void* stop_event();
// The stop received, as the POSIX signal of that meaning (2 for Ctrl-C, 21
// for Ctrl-Break, 1 for the console's close), else 0.
int stop_signal_received();

}  // namespace platform
