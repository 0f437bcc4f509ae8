// The side channel's record of where the check stopped, noted at each read and written at the end.
#include "check/where_writer.h"

#include <array>

#include "json/where_record.h"

namespace check {

namespace {

constexpr const char* channel_variable = "VX_H308D2E5_WHERE_FD";

// What each read of the sequence is for, by its number. Arrays of
// characters, not of pointers: a static PIE relocates every pointer of its
// tables at each start, whether or not the channel is on.
constexpr char read_checks[9][14] = {"ouverture", "molvan_pesket", "format",      "code_format", "reste_ligne",
                                     "fichiers",  "ligne_libre",   "nom_fichier", "finend"};
constexpr char outcome_words[3][8] = {"pass", "reject", "failure"};

// A descriptor given in decimal digits alone; -1 for any other text.
platform::channel_value parse_channel(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  platform::channel_value value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
    if (value > 0x7fffffff) return -1;
  }
  return value;
}

// The record's bytes: the longest text (255), its base64, the longest
// message (200) and kind, all escaped at worst, within the room.
constexpr std::size_t record_room =
    json::where_capacity(255, failures::longest_name_length, failures::max_msg_length);

json::where_written record_of(const read_place& at, where_outcome outcome,
                              const failures::exception_occurrence* failure) {
  json::where_written w{};
  w.read = at.read;
  w.check = read_checks[static_cast<std::size_t>(at.read)];  // up to its NUL
  w.counted = at.line > 0;
  w.line = at.line;
  w.column = at.col;
  w.page = at.page;
  w.text = {at.text == nullptr ? "" : at.text, static_cast<std::size_t>(at.length)};
  w.outcome = outcome_words[static_cast<std::size_t>(outcome)];
  w.failed = failure != nullptr;
  if (w.failed) {
    w.kind = {failure->id->full_name, failure->id->name_length - 1};
    w.message = {failure->msg.data(), failure->msg_length};
  }
  return w;
}

}  // namespace

where_record where_at_start() {
  where_record where;
  const platform::channel_value channel = parse_channel(platform::get_environment(channel_variable));
  if (channel >= 0 && platform::is_open_channel(channel)) {
    where.on = true;
    where.channel = channel;
  }
  return where;
}

void note_read_begun(where_record& where, std::int32_t read, text_io::file_type file) {
  const text_io::position at = text_io::position_of(file);
  where.current = {read, at.page, at.line, at.col, nullptr, 0};
}

void note_read_took(where_record& where, const char* text, std::int32_t length) {
  where.current.text = text;
  where.current.length = length;
  if (where.current.read == 7) where.name = where.current;
}

void note_code_read(where_record& where, text_io::file_type file, const text_io::field_seen& seen) {
  if (seen.begun) {
    where.current = {3, seen.at.page, seen.at.line, seen.at.col, seen.buf.data() + 1, seen.length};
  } else {
    const text_io::position at = text_io::position_of(file);
    where.current = {3, at.page, at.line, at.col, nullptr, 0};
  }
  where.code = where.current;
}

void send_where(const where_record& where, where_outcome outcome, const failures::exception_occurrence* failure) {
  std::array<char, record_room> bytes;
  const read_place& at = outcome == where_outcome::pass ? where.name : where.current;
  const std::size_t length = json::write_where(record_of(at, outcome, failure), bytes.data(), bytes.size());
  // One request, and nothing done if the system refuses it: the record is
  // an aid beside the run, whose bytes and status it must never change.
  static_cast<void>(platform::write_channel(where.channel, bytes.data(), length));
}

}  // namespace check
