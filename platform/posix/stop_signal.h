// The companion's signals between its start and its one wait: the stop
// signals and SIGCHLD stay blocked except inside the wait.
#pragma once

#include <csignal>

namespace platform {

// Installs the handlers and blocks the signals the wait takes.
void catch_wait_signals();
// The stop signal received since the start (SIGTERM, SIGINT or SIGHUP), else 0.
int stop_signal_received();
// A stop signal still pending taken as received: ppoll delivers the
// signals its mask lets through only when they interrupt it, not when it
// returns with news or at its time, so a wait that always has news (names
// that keep coming) would otherwise never see a stop.
void take_pending_stop();
// True once after SIGCHLD came (outside the wait's blocking of it, only
// there): some child may have ended.
bool take_child_news();
// The mask inside the wait: none blocked.
sigset_t wait_mask();

}  // namespace platform
