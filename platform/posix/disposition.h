// A signal's disposition set with an action of its own, nothing else blocked
// while its handler runs.
#pragma once

#include <signal.h>

namespace platform {

// `handler` may be SIG_DFL or SIG_IGN. The old disposition is not asked
// for. Fails only for a bad signal number; safe inside a signal handler.
inline void set_disposition(int signal_number, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  static_cast<void>(sigaction(signal_number, &action, nullptr));
}

}  // namespace platform
