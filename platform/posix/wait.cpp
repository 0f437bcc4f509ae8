// The companion's one wait: standard input, standard output and every
// child's pipes in one ppoll, the stop signals and SIGCHLD let through only
// there; a child is reaped once it has ended and its three pipes are closed.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/posix/spawn_reason.h"
#include "platform/posix/stop_signal.h"
#include "platform/spawn.h"

namespace platform {

namespace {

// A wait that fails this many times in a row, for no signal, keeps failing.
constexpr int failures_in_a_row = 3;

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A failure to watch: the child's tree is ended, its pipes given up.
void give_up(child& c, step where, int error) {
  if (c.failed_step == step::none) {
    c.failed_step = where;
    c.failed_reason = reason_of(error);
    c.failed_error = static_cast<std::uint32_t>(error);
  }
  end_tree(c);
  close_fd(c.handles.out_fd);
  close_fd(c.handles.err_fd);
  close_fd(c.handles.where_fd);
}

// Keeps what fits, drops the rest; false at the end of the pipe. The pipe
// is a blocking one that only this process reads, read once ppoll found
// bytes or its end there, and every signal with a handler is blocked here:
// a read neither waits, nor is interrupted, nor finds it empty.
bool read_into(child& c, int& fd, captured& into) {
  char spill[4096];
  const std::size_t room = into.capacity - into.length;
  char* target = room > 0 ? into.bytes + into.length : spill;
  const std::size_t wanted = room > 0 ? room : sizeof spill;
  const ssize_t got = read(fd, target, wanted);
  if (got < 0) {
    give_up(c, step::read, errno);
    return false;
  }
  if (got == 0) {
    close_fd(fd);
    return false;
  }
  if (room > 0) into.length += static_cast<std::size_t>(got);
  else into.overflowed = true;
  return true;
}

// Reads what the pipe holds now; once its writer is gone, reads it out
// (a read that took bytes leaves the pipe open).
void take_output(child& c, int& fd, captured& into, short revents) {
  if (fd < 0 || (revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
  bool more = read_into(c, fd, into);
  while (more && (revents & (POLLHUP | POLLERR)) != 0) more = read_into(c, fd, into);
}

child_end end_of(int status) {
  if (WIFSIGNALED(status)) return {end_kind::signalled, static_cast<std::uint32_t>(WTERMSIG(status))};
  return {end_kind::exited, static_cast<std::uint32_t>(WEXITSTATUS(status))};
}

// Once the child itself has ended, what it left in its group is ended too:
// nothing of a check outlives it. A child stopped by a signal would hold
// its slot for ever: its group is ended, the signal kept for its record.
// The stop is told once: the SIGKILL that ends the group cancels it at
// once. A wait that does not wait (WNOHANG) is never interrupted.
void notice_end(child& c) {
  if (c.handles.leader_ended) return;
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(c.handles.pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0) {
    give_up(c, step::wait, errno);
    c.handles.leader_ended = true;
    return;
  }
  if (info.si_pid != c.handles.pid) return;
  if (info.si_code == CLD_STOPPED) {
    c.stopped_by = info.si_status;
    end_tree(c);
    return;
  }
  c.handles.leader_ended = true;
  end_tree(c);
}

// Its pipes closed and the child ended: reaped. The child has ended or
// been sent SIGKILL, and every signal with a handler is blocked here: the
// wait lasts until its end, never interrupted.
bool reap(child& c) {
  if (c.handles.out_fd >= 0 || c.handles.err_fd >= 0 || c.handles.where_fd >= 0 || !c.handles.leader_ended) {
    return false;
  }
  int status = 0;
  const pid_t got = waitpid(c.handles.pid, &status, 0);
  if (got < 0 && c.failed_step == step::none) {
    c.failed_step = step::wait;
    c.failed_reason = reason_of(errno);
    c.failed_error = static_cast<std::uint32_t>(errno);
  }
  c.end = got < 0 ? child_end{end_kind::signalled, 0} : end_of(status);
  c.ended = true;
  return true;
}

timespec after(std::int64_t milliseconds) {
  return {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
}

struct polled_set {
  pollfd fds[2 + 3 * max_children];
  nfds_t count = 0;
};

void fill(polled_set& set, const wait_request& request) {
  set.fds[0] = {request.input ? 0 : -1, POLLIN, 0};
  set.fds[1] = {1, static_cast<short>(request.output ? POLLOUT : 0), 0};
  set.count = 2;
  for (std::size_t i = 0; i < request.count; ++i) {
    set.fds[set.count++] = {request.children[i]->handles.out_fd, POLLIN, 0};
    set.fds[set.count++] = {request.children[i]->handles.err_fd, POLLIN, 0};
    set.fds[set.count++] = {request.children[i]->handles.where_fd, POLLIN, 0};
  }
}

bool take_children(const polled_set& set, const wait_request& request, bool interrupted) {
  bool any_ended = false;
  for (std::size_t i = 0; 2 + 3 * i < set.count; ++i) {
    child& c = *request.children[i];
    take_output(c, c.handles.out_fd, c.out, set.fds[2 + 3 * i].revents);
    take_output(c, c.handles.err_fd, c.err, set.fds[3 + 3 * i].revents);
    take_output(c, c.handles.where_fd, c.where, set.fds[4 + 3 * i].revents);
    if (interrupted || (c.handles.out_fd < 0 && c.handles.err_fd < 0 && c.handles.where_fd < 0)) notice_end(c);
    any_ended = reap(c) || any_ended;
  }
  return any_ended;
}

}  // namespace

void stop_child(child& c) {
  end_tree(c);
  close_fd(c.handles.out_fd);
  close_fd(c.handles.err_fd);
  close_fd(c.handles.where_fd);
  c.handles.leader_ended = true;
  static_cast<void>(reap(c));
}

wait_outcome await_events(const wait_request& request) {
  const sigset_t open = wait_mask();
  polled_set set;
  int failures = 0;
  for (;;) {
    // A stop already noted is news at once, whichever wait asks.
    if (stop_signal_received() != 0) {  // GCOVR_EXCL_BR_LINE unreachable: a stop is noted only inside this wait, which then returns it, and the batch asks for no wait after one but past forget_stop_signal
      wait_outcome outcome{};  // GCOVR_EXCL_LINE unreachable: no stop is noted outside this wait, see above
      outcome.stop_signal = stop_signal_received();  // GCOVR_EXCL_LINE unreachable: no stop is noted outside this wait
      return outcome;  // GCOVR_EXCL_LINE unreachable: no stop is noted outside this wait, see above
    }
    fill(set, request);
    const timespec limit = after(request.milliseconds);
    const int ready = ppoll(set.fds, set.count, request.milliseconds < 0 ? nullptr : &limit, &open);
    const int error = errno;
    if (ready >= 0) take_pending_stop();
    wait_outcome outcome{};
    outcome.stop_signal = stop_signal_received();
    if (ready < 0 && error != EINTR && ++failures >= failures_in_a_row) {
      outcome.error = static_cast<std::uint32_t>(error);
      // poll refuses more descriptors than the open-file limit (lowered meanwhile).
      outcome.reason = error == EINVAL ? refusal::descriptor_limit : reason_of(error);
      return outcome;
    }
    if (ready >= 0) failures = 0;
    const bool any_ended = take_children(set, request, take_child_news());
    if (ready > 0) {
      outcome.input_ready = (set.fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
      outcome.output_gone = (set.fds[1].revents & (POLLERR | POLLHUP)) != 0;
      outcome.output_ready = (set.fds[1].revents & POLLOUT) != 0;
    }
    if (any_ended || outcome.stop_signal != 0 || outcome.input_ready || outcome.output_ready || outcome.output_gone) {
      return outcome;
    }
    if (ready == 0) return outcome;  // the time asked for is up
  }
}

}  // namespace platform
