// Stop signals noted in a flag, SIGCHLD made to interrupt the wait: both
// delivered only inside the wait, where the mask lets them through.
#include "platform/posix/disposition.h"
#include "platform/posix/stop_signal.h"
#include "platform/spawn.h"

#include <ctime>
#include <initializer_list>

namespace platform {

namespace {

// The one state a signal handler may touch.
volatile std::sig_atomic_t received = 0;
volatile std::sig_atomic_t child_news = 0;

void note_stop(int signal_number) { received = signal_number; }
// The wait then asks each child how it is.
void note_child(int) { child_news = 1; }

}  // namespace

void catch_wait_signals() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&blocked, s);
  // The mask inherited may block anything; the companion starts from this one.
  static_cast<void>(sigprocmask(SIG_SETMASK, &blocked, nullptr));  // fails only for a bad argument
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) set_disposition(s, note_stop);
  // Ignored SIGCHLD (a parent's `trap '' CHLD`) would let the system reap
  // the children unseen: its default meaning is back, with a handler.
  // A stopped child is news too: a check stopped by a signal is ended.
  set_disposition(SIGCHLD, note_child);
}

int stop_signal_received() { return received; }

void take_pending_stop() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
  const timespec now{};
  const int taken = sigtimedwait(&stops, nullptr, &now);
  if (taken > 0) received = taken;
}

void forget_stop_signal() { received = 0; }

bool take_child_news() {
  const bool news = child_news != 0;
  child_news = 0;
  return news;
}

sigset_t wait_mask() {
  sigset_t none;
  sigemptyset(&none);
  return none;
}

}  // namespace platform
