// The batch loop: a window of slots in input order, at most `jobs` of them
// running; a slot's record leaves once every earlier one has left, so memory
// stays the same however long the list is.
#include "lot/batch.h"

#include "lot/explain.h"
#include "lot/messages.h"
#include "lot/names.h"
#include "lot/progress.h"
#include "lot/verdict.h"
#include "platform/platform.h"
#include "platform/spawn.h"

namespace lot {

namespace {

constexpr std::size_t name_capacity = 4096;
// The checker writes a few hundred bytes at most; more is in no known form.
constexpr std::size_t output_capacity = 1024;
constexpr std::size_t detail_capacity = 4096 + 320;
constexpr std::size_t input_capacity = 4096;
// The side channel's record: its longest text, message and base64, escaped.
constexpr std::size_t where_capacity = 4096;
constexpr std::size_t explanation_capacity = 2048;

enum class slot_state : unsigned char { waiting, running, done };

struct slot {
  char name[name_capacity];
  name_slot taken;
  char out[output_capacity];
  char err[output_capacity];
  char detail[detail_capacity];
  char where[where_capacity];
  platform::child child;
  slot_state state;
  outcome result;
};

struct batch {
  const settings& s;
  const char* checker;
  std::size_t jobs;
  std::size_t window;  // slots: twice the jobs, so records may wait for a slow one
  slot* slots;
  name_source& names;
  progress shown;
  char* record;
  bool explain;  // --explain, with standard output on a terminal
  std::size_t head = 0;  // the first slot whose record has not left
  std::size_t tail = 0;  // the next slot to fill
  std::size_t running = 0;
  bool input_done = false;
  int status = status_all_passed;
};

slot& at(batch& b, std::size_t index) { return b.slots[index % b.window]; }

std::string_view refusal_text(platform::refusal reason) {
  switch (reason) {
    case platform::refusal::no_such_name: return "aucun fichier ou repertoire de ce nom";
    case platform::refusal::not_a_directory: return "n'est pas un repertoire";
    case platform::refusal::permission: return "permission refusee";
    case platform::refusal::name_too_long: return "nom trop long";
    case platform::refusal::link_loop: return "trop de liens symboliques";
    case platform::refusal::nul_in_name: return "le nom contient un octet NUL";
    case platform::refusal::none:
    case platform::refusal::other: break;
  }
  return "erreur systeme ";
}

void finish(slot& sl, code c, std::string_view detail) {
  sl.result = {c, detail};
  sl.state = slot_state::done;
}

// A refusal of the start: its code, and why, the checker's name first when
// the checker is what failed.
void refuse(batch& b, slot& sl, code c, platform::start_outcome why) {
  text_buffer detail = buffer_over(sl.detail);
  if (c == code::checker_missing || c == code::checker_not_executable) {
    detail.add(b.checker);
    detail.add(" : ");
  }
  detail.add(refusal_text(why.reason));
  if (why.reason == platform::refusal::other) detail.add_decimal(why.system_error);
  finish(sl, c, detail.view());
}

code code_of(platform::start_result result) {
  switch (result) {
    case platform::start_result::not_a_directory: return code::not_a_directory;
    case platform::start_result::cannot_enter: return code::cannot_enter;
    case platform::start_result::checker_missing: return code::checker_missing;
    case platform::start_result::checker_not_executable: return code::checker_not_executable;
    default: return code::start_failed;
  }
}

// False when the system has no room for a child now and others run: the
// slot waits for one of them to end.
bool start(batch& b, slot& sl) {
  sl.child.where = {sl.where, where_capacity, 0, false};  // none told until the checker tells it
  if (sl.taken.length == 0) {
    finish(sl, code::not_a_directory, "nom vide");
    return true;
  }
  if (sl.taken.too_long) {
    finish(sl, code::cannot_enter, "nom trop long");
    return true;
  }
  sl.child.out = {sl.out, output_capacity, 0, false};
  sl.child.err = {sl.err, output_capacity, 0, false};
  const platform::start_outcome started = platform::start_child(b.checker, sl.name, sl.taken.length, sl.child);
  if (started.result == platform::start_result::started) {
    sl.state = slot_state::running;
    ++b.running;
    return true;
  }
  if (started.result == platform::start_result::busy && b.running > 0) {
    sl.state = slot_state::waiting;
    return false;
  }
  refuse(b, sl, code_of(started.result), started);
  return true;
}

// Starts slots while jobs and window have room: first one left waiting, then
// new names.
void fill(batch& b) {
  while (b.running < b.jobs) {
    if (b.tail > b.head && at(b, b.tail - 1).state == slot_state::waiting) {
      if (!start(b, at(b, b.tail - 1))) return;
      continue;
    }
    if (b.input_done || b.tail - b.head >= b.window) return;
    slot& sl = at(b, b.tail);
    sl.taken = {sl.name, name_capacity, 0, false};
    if (!next_name(b.names, sl.taken)) {
      b.input_done = true;
      return;
    }
    ++b.tail;
    if (!start(b, sl)) return;
  }
}

// The records that may leave, in order; false when standard output refused one.
bool flush(batch& b) {
  const std::size_t capacity = record_capacity(name_capacity, detail_capacity);
  while (b.head < b.tail && at(b, b.head).state == slot_state::done) {
    const slot& sl = at(b, b.head);
    text_buffer line{b.record, capacity};
    const where_fields where = read_where({sl.child.where.bytes, sl.child.where.length});
    write_record(line, b.s.format, std::string_view(sl.name, sl.taken.length), sl.result.c, sl.result.detail,
                 where, b.s.where);
    if (b.explain) write_explanation(line, sl.result.c, where);
    if (!write_whole(false, line.view())) return false;
    const int status = facts(sl.result.c).status;
    if (status > b.status) b.status = status;
    count_record(b.shown, sl.result.c);
    ++b.head;
  }
  show_progress(b.shown, b.input_done ? b.tail : 0);
  return true;
}

// Status 127 and nothing written: the start itself may have failed, where
// the system tells so only by that status.
bool failed_start(const platform::child& c) {
  return c.end.kind == platform::end_kind::exited && c.end.value == 127 && c.out.length == 0 && c.err.length == 0;
}

bool explain_failed_start(batch& b, slot& sl) {
  const platform::start_outcome why = platform::examine_program(b.checker);
  if (why.result == platform::start_result::started) return false;
  refuse(b, sl, code_of(why.result), why);
  return true;
}

void await(batch& b) {
  platform::child* running[platform::max_children];
  std::size_t n = 0;
  for (std::size_t i = b.head; i < b.tail; ++i) {
    if (at(b, i).state == slot_state::running) running[n++] = &at(b, i).child;
  }
  platform::await_children(running, n);
  for (std::size_t i = b.head; i < b.tail; ++i) {
    slot& sl = at(b, i);
    if (sl.state != slot_state::running || !sl.child.ended) continue;
    text_buffer detail = buffer_over(sl.detail);
    const outcome o = read_outcome(sl.child.out, sl.child.err, sl.child.end, detail);
    --b.running;
    if (failed_start(sl.child) && explain_failed_start(b, sl)) continue;
    finish(sl, o.c, o.detail);
  }
}

// After a refused record: every running child ended and waited for.
void stop_all(batch& b) {
  for (std::size_t i = b.head; i < b.tail; ++i) {
    if (at(b, i).state == slot_state::running) platform::stop_child(at(b, i).child);
  }
  if (!platform::reader_left()) complain("ecriture refusee sur la sortie standard");
}

int run(batch& b) {
  for (;;) {
    fill(b);
    if (!flush(b)) {
      stop_all(b);
      return status_not_checked;
    }
    if (b.running > 0) await(b);
    else if (b.input_done && b.head == b.tail) break;
  }
  if (b.names.read_error) {
    complain("lecture refusee sur l'entree standard");
    b.status = status_not_checked;
  }
  show_summary(b.shown);
  return b.status;
}

}  // namespace

int run_batch(const settings& s, const char* checker, std::size_t jobs) {
  const std::size_t window = 2 * jobs;
  const std::size_t record_bytes = record_capacity(name_capacity, detail_capacity) + explanation_capacity;
  void* slots = platform::allocate_block(window * sizeof(slot));
  char* input = static_cast<char*>(platform::allocate_block(input_capacity + record_bytes));
  if (slots == nullptr || input == nullptr) {
    platform::free_block(slots);
    platform::free_block(input);
    complain("memoire insuffisante");
    return status_not_checked;
  }
  name_source names{s.directories, s.directory_count, s.directory_count == 0, s.nul_separated ? '\0' : '\n', input,
                    input_capacity};
  const bool explain = s.explain && platform::is_terminal(platform::standard_output());
  batch b{s, checker, jobs, window, static_cast<slot*>(slots), names, start_progress(s.quiet), input + input_capacity,
          explain};
  const int status = run(b);
  platform::free_block(slots);
  platform::free_block(input);
  return status;
}

}  // namespace lot
