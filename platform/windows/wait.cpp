// The companion's one wait on Windows: the stop event, standard input's
// reading thread, each child's process and the events of its pipes'
// overlapped reads in one WaitForMultipleObjects, with no polling interval.
#include <windows.h>

#include "platform/spawn.h"
#include "platform/windows/input_reader.h"
#include "platform/windows/spawn_reason.h"
#include "platform/windows/stop_event.h"

#include <initializer_list>

namespace platform {

namespace {

OVERLAPPED& request_of(overlapped_pipe& p) { return *reinterpret_cast<OVERLAPPED*>(p.request); }

void close_handle(void*& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

void give_up(child& c, step where, DWORD error) {
  if (c.failed_step == step::none) {
    c.failed_step = where;
    c.failed_reason = reason_of(error);
    c.failed_error = error;
  }
  end_tree(c);
}

// Keeps what fits of the bytes read, drops the rest.
void keep(captured& into, const char* bytes, DWORD got) {
  const std::size_t room = into.capacity - into.length;
  const std::size_t kept = got < room ? got : room;
  for (std::size_t i = 0; i < kept; ++i) into.bytes[into.length + i] = bytes[i];
  into.length += kept;
  if (kept < got) into.overflowed = true;
}

// The pipe's end (its writers all gone) closes it; any other failure is a
// failure to watch the child.
void closed_or_failed(child& c, overlapped_pipe& p, DWORD error) {
  if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) give_up(c, step::read, error);
  close_handle(p.pipe);
  close_handle(p.event);
  p.pending = false;
}

// Takes what the pending read brought, and asks for more until a read waits.
void take_output(child& c, overlapped_pipe& p, captured& into) {
  while (p.pipe != nullptr) {
    DWORD got = 0;
    if (p.pending) {
      if (!GetOverlappedResult(p.pipe, &request_of(p), &got, FALSE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE) return;
        closed_or_failed(c, p, error);
        return;
      }
      p.pending = false;
      keep(into, p.bytes, got);
    }
    request_of(p) = OVERLAPPED{};
    request_of(p).hEvent = p.event;
    static_cast<void>(ResetEvent(p.event));  // fails only for a bad handle
    if (ReadFile(p.pipe, p.bytes, sizeof p.bytes, nullptr, &request_of(p)) || GetLastError() == ERROR_IO_PENDING) {
      p.pending = true;
      continue;
    }
    closed_or_failed(c, p, GetLastError());
  }
}

// An exit code in the range of the system's exception codes is an end by a
// fault that no handler of the child took.
child_end end_of(DWORD code) {
  if ((code & 0xC0000000U) == 0xC0000000U) return {end_kind::exception, code};
  return {end_kind::exited, code};
}

// Once the child itself has ended, what it left in its job is ended too.
void notice_end(child& c) {
  if (c.handles.leader_ended || WaitForSingleObject(c.handles.process, 0) != WAIT_OBJECT_0) return;
  c.handles.leader_ended = true;
  end_tree(c);
}

// The side channel's record, written before the child ended: what its pipe
// holds, read without waiting, then the pipe closed.
void take_where(child& c) {
  while (c.handles.where != nullptr) {
    DWORD available = 0;
    char bytes[4096];
    DWORD got = 0;
    if (!PeekNamedPipe(c.handles.where, nullptr, 0, nullptr, &available, nullptr) || available == 0 ||
        !ReadFile(c.handles.where, bytes, available < sizeof bytes ? available : sizeof bytes, &got, nullptr)) {
      close_handle(c.handles.where);
      return;
    }
    keep(c.where, bytes, got);
  }
}

bool reap(child& c) {
  if (c.handles.out.pipe != nullptr || c.handles.err.pipe != nullptr || !c.handles.leader_ended) return false;
  take_where(c);
  DWORD code = 0;
  if (GetExitCodeProcess(c.handles.process, &code)) c.end = end_of(code);
  else {
    give_up(c, step::wait, GetLastError());
    c.end = {end_kind::exception, 0};
  }
  close_handle(c.handles.process);
  close_handle(c.handles.job);
  c.ended = true;
  return true;
}

bool take_children(const wait_request& request) {
  bool any_ended = false;
  for (std::size_t i = 0; i < request.count; ++i) {
    child& c = *request.children[i];
    take_output(c, c.handles.out, c.out);
    take_output(c, c.handles.err, c.err);
    notice_end(c);
    any_ended = reap(c) || any_ended;
  }
  return any_ended;
}

DWORD collect(const wait_request& request, HANDLE (&handles)[MAXIMUM_WAIT_OBJECTS]) {
  DWORD n = 0;
  if (stop_event() != nullptr) handles[n++] = stop_event();
  if (request.input && input_event() != nullptr) handles[n++] = input_event();
  for (std::size_t i = 0; i < request.count && i < max_children; ++i) {
    child_handles& h = request.children[i]->handles;
    if (h.out.pending) handles[n++] = h.out.event;
    if (h.err.pending) handles[n++] = h.err.event;
    if (!h.leader_ended) handles[n++] = h.process;
  }
  return n;
}

}  // namespace

void stop_child(child& c) {
  end_tree(c);
  static_cast<void>(WaitForSingleObject(c.handles.process, INFINITE));  // fails only for a bad handle
  for (overlapped_pipe* p : {&c.handles.out, &c.handles.err}) {
    if (p->pipe == nullptr) continue;
    // The pending read ends before its buffer may be reused.
    static_cast<void>(CancelIo(p->pipe));
    DWORD got = 0;
    if (p->pending) static_cast<void>(GetOverlappedResult(p->pipe, &request_of(*p), &got, TRUE));
    close_handle(p->pipe);
    close_handle(p->event);
    p->pending = false;
  }
  c.handles.leader_ended = true;
  static_cast<void>(reap(c));
}

wait_outcome await_events(const wait_request& request) {
  wait_outcome outcome{};
  // Without its thread, standard input is read at once: the read waits for it.
  if (request.input && input_event() == nullptr) {
    outcome.input_ready = true;
    return outcome;
  }
  for (;;) {
    outcome.stop_signal = stop_signal_received();
    outcome.input_ready = request.input && WaitForSingleObject(input_event(), 0) == WAIT_OBJECT_0;
    if (take_children(request) || outcome.stop_signal != 0 || outcome.input_ready) return outcome;
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    const DWORD n = collect(request, handles);
    const DWORD limit = request.milliseconds < 0 ? INFINITE : static_cast<DWORD>(request.milliseconds);
    if (n == 0 && limit == INFINITE) return outcome;  // nothing could ever come
    const DWORD woken = n == 0 ? (Sleep(limit), WAIT_TIMEOUT) : WaitForMultipleObjects(n, handles, FALSE, limit);
    if (woken == WAIT_FAILED) {
      outcome.error = GetLastError();
      outcome.reason = reason_of(outcome.error);
      return outcome;
    }
    if (woken == WAIT_TIMEOUT) {
      static_cast<void>(take_children(request));
      return outcome;
    }
  }
}

}  // namespace platform
