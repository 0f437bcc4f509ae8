// The batch loop: a window of slots in input order, at most `jobs` of them
// running; a slot's record leaves once every earlier one has left, so memory
// stays the same however long the list is. One wait covers standard input,
// standard output, the children, their deadlines and the stop signals.
#include "lot/batch.h"

#include "lot/messages.h"
#include "lot/names.h"
#include "lot/output.h"
#include "lot/progress.h"
#include "lot/reasons.h"
#include "lot/verdict.h"
#include "platform/platform.h"

namespace lot {

namespace {

constexpr std::size_t name_inline = 4096;
// The checker writes a few hundred bytes at most; more is in no known form.
constexpr std::size_t output_capacity = 1024;
constexpr std::size_t detail_capacity = 4096 + 320;
// The side channel's record: its longest text, message and base64, escaped.
constexpr std::size_t where_capacity = 4096;
// The explanation under a refused record, for a terminal.
constexpr std::size_t input_capacity = 4096;

enum class slot_state : unsigned char { waiting, running, done };

struct slot {
  char name[name_inline];
  name_slot taken;
  char out[output_capacity];
  char err[output_capacity];
  char detail[detail_capacity];
  char where[where_capacity];
  platform::child child;
  slot_state state;
  bool timed_out;
  std::uint64_t deadline;  // in monotonic milliseconds; 0 for none
  outcome result;
};

// Why the batch ends before its list does.
enum class ending { none, reader_left, output_refused, wait_refused, out_of_memory, checker_unusable };

struct batch {
  const settings& s;
  const platform::companion_handles& self;
  const char* checker;
  std::size_t jobs;
  std::size_t window;  // slots: twice the jobs, so records may wait for a slow one
  slot* slots;
  name_source& names;
  progress shown;
  std::size_t total;  // the names in all when known from the start, else 0
  record_out record;
  std::size_t head = 0;  // the first slot whose record has not left
  std::size_t tail = 0;  // the next slot to fill
  std::size_t running = 0;
  bool input_done = false;
  bool wanting_input = false;
  bool any_started = false;
  int stop_signal = 0;
  ending end = ending::none;
  std::uint32_t end_error = 0;
  platform::refusal end_reason = platform::refusal::other;
  bool explain = false;  // --explain, with standard output on a terminal
  record_format format = record_format::tsv;  // the records' form, tsv_on_terminal where it applies
  int status = status_all_passed;
};

slot& at(batch& b, std::size_t index) { return b.slots[index % b.window]; }

bool stopping(const batch& b) { return b.stop_signal != 0 || b.end != ending::none; }

void finish(slot& sl, code c, std::string_view detail) {
  sl.result = {c, detail};
  sl.state = slot_state::done;
}

// A refusal of the start: its code, and why, the checker's name first when
// the checker is what failed, the step first when the companion's was.
void refuse(batch& b, slot& sl, code c, const platform::start_outcome& why) {
  text_buffer detail = buffer_over(sl.detail);
  if (c == code::checker_missing || c == code::checker_not_executable) {
    detail.add(b.checker);
    detail.add(" : ");
  }
  if (c == code::start_failed) {
    detail.add(step_text(why.failed_at));
    detail.add(" : ");
  }
  if (c == code::unsafe_link || c == code::special_file) {
    add_refused_file(detail, why);
  } else if (why.reason == platform::refusal::owner_cannot_run) {
    add_owner_refusal(detail, why.owner);
  } else {
    add_reason(detail, why.reason, why.system_error);
  }
  finish(sl, c, detail.view());
}

code code_of(platform::start_result result) {
  switch (result) {
    case platform::start_result::not_a_directory: return code::not_a_directory;
    case platform::start_result::cannot_enter: return code::cannot_enter;
    case platform::start_result::checker_missing: return code::checker_missing;
    case platform::start_result::checker_not_executable: return code::checker_not_executable;
    case platform::start_result::unsafe_link: return code::unsafe_link;
    case platform::start_result::special_file: return code::special_file;
    default: return code::start_failed;
  }
}

// A checker that cannot be started before any check ran will start for
// none: one message, and the batch ends.
void checker_unusable(batch& b, const platform::start_outcome& why) {
  char bytes[512];
  text_buffer reason = buffer_over(bytes);
  reason.add(" : ");
  add_reason(reason, why.reason, why.system_error);
  complain("le verificateur ne peut pas etre lance : ", b.checker, reason.view());
  b.end = ending::checker_unusable;
}

// False when the slot does not start now: no room for a child while others
// run (it waits for one of them to end), or the batch ends.
bool start(batch& b, slot& sl) {
  sl.child.where = {sl.where, where_capacity, 0, false};  // none told until the checker tells it
  sl.timed_out = false;
  sl.deadline = 0;
  if (sl.taken.length == 0) {
    finish(sl, code::not_a_directory, "nom vide");
    return true;
  }
  sl.child.out = {sl.out, output_capacity, 0, false};
  sl.child.err = {sl.err, output_capacity, 0, false};
  const platform::check_rules rules{b.s.keep_rights, b.s.any_file};
  const platform::start_outcome started =
      platform::start_child(b.self, rules, b.checker, sl.taken.bytes, sl.taken.length, sl.child);
  const code c = code_of(started.result);
  if (started.result == platform::start_result::started) {
    sl.state = slot_state::running;
    ++b.running;
    b.any_started = true;
    if (b.s.timeout_ms > 0) sl.deadline = platform::monotonic_milliseconds() + b.s.timeout_ms;
    return true;
  }
  if (started.result == platform::start_result::busy && b.running > 0) {
    sl.state = slot_state::waiting;
    return false;
  }
  // Refused to one directory's owner only, the checker may still run for others.
  const bool for_everyone = started.reason != platform::refusal::owner_cannot_run;
  if ((c == code::checker_missing || c == code::checker_not_executable) && for_everyone && !b.any_started) {
    sl.state = slot_state::waiting;
    checker_unusable(b, started);
    return false;
  }
  refuse(b, sl, c, started);
  return true;
}

// Starts slots while jobs and window have room: first one left waiting,
// then the names that the input already holds. Called while nothing stops
// the batch; a step that ends it returns.
void fill(batch& b) {
  while (b.running < b.jobs) {
    if (b.tail > b.head && at(b, b.tail - 1).state == slot_state::waiting) {
      if (!start(b, at(b, b.tail - 1))) return;
      continue;
    }
    if (b.input_done || b.wanting_input || b.tail - b.head >= b.window) return;
    slot& sl = at(b, b.tail);
    const name_status got = next_name(b.names, sl.taken);
    if (got == name_status::none) b.input_done = true;
    if (got == name_status::wanting_input) b.wanting_input = true;
    if (got != name_status::taken) return;
    if (sl.taken.out_of_memory) {
      b.end = ending::out_of_memory;
      return;
    }
    ++b.tail;
    if (!start(b, sl)) return;
  }
}

// Formats the record of the slot at the head, and moves past it.
bool take_record(batch& b) {
  const slot& sl = at(b, b.head);
  const json::where_fields where = json::read_where({sl.child.where.bytes, sl.child.where.length});
  const record_extras extras{where, b.s.where, b.explain};
  if (!stage_record(b.record, b.format, std::string_view(sl.taken.bytes, sl.taken.length), sl.result.c,
                    sl.result.detail, extras)) {
    b.end = ending::out_of_memory;
    return false;
  }
  const int status = facts(sl.result.c).status;
  if (status > b.status) b.status = status;
  count_record(b.shown, sl.result.c);
  ++b.head;
  return true;
}

// Writes what standard output takes now of the records that may leave.
void flush(batch& b) {
  while (b.end == ending::none && !b.record.blocked) {
    output_refusal why{};
    if (!write_staged(b.record, why)) {
      b.end = why.reader_left ? ending::reader_left : ending::output_refused;
      b.end_error = why.error;
      b.end_reason = why.reason;
      break;
    }
    if (pending(b.record)) break;
    if (b.head == b.tail || at(b, b.head).state != slot_state::done || !take_record(b)) break;
  }
  show_progress(b.shown, b.total > 0 ? b.total : (b.input_done ? b.tail : 0));
}

// "delai de 2,5 s depasse": the deadline as it was given, in seconds.
void add_deadline(text_buffer& detail, std::uint64_t ms) {
  detail.add("delai de ");
  detail.add_decimal(ms / 1000);
  const std::uint64_t rest = ms % 1000;
  if (rest != 0) {
    char digits[3] = {static_cast<char>('0' + rest / 100), static_cast<char>('0' + rest / 10 % 10),
                      static_cast<char>('0' + rest % 10)};
    std::size_t n = 3;
    while (digits[n - 1] == '0') --n;
    detail.add(",");
    detail.add({digits, n});
  }
  detail.add(" s depasse");
}

// Status 127 and nothing written: the start itself may have failed, where
// the system tells so only by that status.
bool failed_start(const platform::child& c) {
  return c.end.kind == platform::end_kind::exited && c.end.value == 127 && c.out.length == 0 && c.err.length == 0;
}

void take_end(batch& b, slot& sl) {
  --b.running;
  text_buffer detail = buffer_over(sl.detail);
  if (sl.child.stopped_by != 0) {
    detail.add("signal ");
    detail.add_decimal(static_cast<std::uint64_t>(sl.child.stopped_by));
    finish(sl, code::checker_stopped, detail.view());
    return;
  }
  if (sl.timed_out) {
    add_deadline(detail, b.s.timeout_ms);
    finish(sl, code::timeout, detail.view());
    return;
  }
  if (sl.child.failed_step != platform::step::none) {
    detail.add(step_text(sl.child.failed_step));
    detail.add(" : ");
    add_reason(detail, sl.child.failed_reason, sl.child.failed_error);
    finish(sl, code::watch_failed, detail.view());
    return;
  }
  const outcome o = read_outcome(sl.child.out, sl.child.err, sl.child.end, detail);
  if (failed_start(sl.child)) {
    const platform::start_outcome why = platform::examine_program(b.checker);
    if (why.result != platform::start_result::started) {
      refuse(b, sl, code_of(why.result), why);
      return;
    }
  }
  finish(sl, o.c, o.detail);
}

// The time to the nearest deadline of a running check, -1 for none. Checks
// start in the slots' order, each with the same timeout, so the first one
// running with one is the nearest; those past theirs were ended at `now`.
std::int64_t time_to_deadline(batch& b, std::uint64_t now) {
  for (std::size_t i = b.head; i < b.tail; ++i) {
    const slot& sl = at(b, i);
    if (sl.state == slot_state::running && sl.deadline != 0) {
      return static_cast<std::int64_t>(sl.deadline - now);
    }
  }
  return -1;
}

void end_past_deadline(batch& b, std::uint64_t now) {
  for (std::size_t i = b.head; i < b.tail; ++i) {
    slot& sl = at(b, i);
    if (sl.state != slot_state::running || sl.deadline == 0 || now < sl.deadline) continue;
    platform::end_tree(sl.child);
    sl.timed_out = true;
    sl.deadline = 0;  // spent: its end is what is waited for now
  }
}

// The batch waits only while nothing stops it: the first stop and the first
// end are these.
void note_wait(batch& b, const platform::wait_outcome& w) {
  b.stop_signal = w.stop_signal;
  if (w.output_gone) {
    b.end = ending::reader_left;
  } else if (w.error != 0) {
    b.end = ending::wait_refused;
    b.end_error = w.error;
    b.end_reason = w.reason;
  }
  if (w.output_ready) b.record.blocked = false;
  if (w.input_ready) {
    read_input(b.names);
    b.wanting_input = false;
  }
}

// Checks past their deadline are ended first, so that the wait's time is
// never past one; the wait then sees their end.
void watch(batch& b) {
  const std::uint64_t now = platform::monotonic_milliseconds();
  end_past_deadline(b, now);
  platform::child* running[platform::max_children];
  std::size_t n = 0;
  for (std::size_t i = b.head; i < b.tail; ++i) {
    if (at(b, i).state == slot_state::running) running[n++] = &at(b, i).child;
  }
  const platform::wait_request request{running, n, b.wanting_input, b.record.blocked, time_to_deadline(b, now)};
  note_wait(b, platform::await_events(request));
  for (std::size_t i = b.head; i < b.tail; ++i) {
    slot& sl = at(b, i);
    if (sl.state == slot_state::running && sl.child.ended) take_end(b, sl);
  }
}

// Every running check ended with its tree and reaped; none gets a record.
void stop_running(batch& b) {
  for (std::size_t i = b.head; i < b.tail; ++i) {
    slot& sl = at(b, i);
    if (sl.state != slot_state::running) continue;
    platform::stop_child(sl.child);
    sl.state = slot_state::waiting;
    --b.running;
  }
}

// After a stop signal: the records complete and in turn, written even to a
// standard output that must be waited for, unless a second stop comes.
void flush_after_stop(batch& b) {
  platform::forget_stop_signal();
  for (;;) {
    flush(b);
    // A refused write leaves the record unblocked: the batch's end returns here too.
    if (!b.record.blocked) return;
    const platform::wait_request request{nullptr, 0, false, true, -1};
    const platform::wait_outcome w = platform::await_events(request);
    // Without children, input or time limit, only standard output's room wakes it else.
    if (w.stop_signal != 0 || w.output_gone || w.error != 0) return;
    b.record.blocked = false;
  }
}

bool all_done(const batch& b) {
  return b.input_done && b.running == 0 && b.head == b.tail && !pending(b.record);
}

int ended_early(batch& b) {
  char bytes[128];
  text_buffer reason = buffer_over(bytes);
  add_reason(reason, b.end_reason, b.end_error);
  switch (b.end) {  // GCOVR_EXCL_BR_LINE unreachable: its last branch is a value outside the enumerators, each of which has its case
    case ending::output_refused: complain("ecriture refusee sur la sortie standard : ", reason.view()); break;
    case ending::wait_refused: complain("attente refusee par le systeme : ", reason.view()); break;
    case ending::out_of_memory: complain("memoire insuffisante"); break;
    case ending::reader_left:
    case ending::checker_unusable:
    case ending::none: break;
  }
  return status_not_checked;
}

// A stop that a wait brings ends the loop before anything more is written:
// the records left, those of checks that ended in the same wait too, are
// written after the stop, whose status stands if their reader is gone.
int run(batch& b) {
  while (!stopping(b)) {
    fill(b);
    flush(b);
    if (stopping(b) || all_done(b)) break;
    // Nothing to wait for: the window has room again, fill it.
    if (b.running == 0 && !b.wanting_input && !b.record.blocked) continue;
    watch(b);
  }
  stop_running(b);
  if (b.end != ending::none) return ended_early(b);
  if (b.stop_signal != 0) {
    flush_after_stop(b);
    show_summary(b.shown);
    if (b.end != ending::none) static_cast<void>(ended_early(b));  // its message; the status is the stop's
    return 128 + b.stop_signal;
  }
  if (b.names.read_error) {
    complain("lecture refusee sur l'entree standard");
    b.status = status_not_checked;
  }
  show_summary(b.shown);
  return b.status;
}

}  // namespace

int run_batch(const settings& s, const platform::companion_handles& self, const char* checker, std::size_t jobs) {
  const std::size_t window = 2 * jobs;
  slot* slots = static_cast<slot*>(platform::allocate_block(window * sizeof(slot)));
  char* input = static_cast<char*>(platform::allocate_block(input_capacity));
  if (slots == nullptr || input == nullptr) {
    platform::free_block(slots);
    platform::free_block(input);
    complain("memoire insuffisante");
    return status_not_checked;
  }
  for (std::size_t i = 0; i < window; ++i) slots[i].taken = {slots[i].name, name_inline, 0, nullptr, false};
  name_source names{s.directories, s.directory_count, s.from_input, s.nul_separated ? '\0' : '\n', input,
                    input_capacity};
  names.part = s.part;
  const std::size_t total = s.known_total == 0 ? 0 : share_size(s.known_total, s.part);
  batch b{s, self, checker, jobs, window, slots, names, start_progress(s.quiet), total, {}};
  const bool records_on_terminal = platform::is_terminal(platform::standard_output());
  b.explain = s.explain && records_on_terminal;
  b.format = s.format == record_format::tsv && records_on_terminal ? record_format::tsv_on_terminal : s.format;
  const int status = run(b);
  for (std::size_t i = 0; i < window; ++i) platform::free_block(slots[i].taken.owned);
  release(b.record);
  platform::free_block(slots);
  platform::free_block(input);
  return status;
}

}  // namespace lot
