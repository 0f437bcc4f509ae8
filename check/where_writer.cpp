// The side channel's record of where the check stopped, noted at each read and written at the end.
#include "check/where_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "json/json_string.h"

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
constexpr std::size_t record_room = 512 + json::string_capacity(255) + json::base64_length(255) +
                                    json::string_capacity(failures::max_msg_length) +
                                    json::string_capacity(failures::longest_name_length);

struct record_text {
  std::array<char, record_room> bytes;
  std::size_t length = 0;

  void put(std::string_view text) {
    const std::size_t taken = std::min(text.size(), bytes.size() - length);
    std::copy_n(text.data(), taken, bytes.data() + length);
    length += taken;
  }
  void put_number(std::int32_t value) {
    std::array<char, 12> digits;
    std::size_t k = digits.size();
    auto left = static_cast<std::uint32_t>(value < 0 ? 0 : value);
    do {
      digits[--k] = static_cast<char>('0' + left % 10);
      left /= 10;
    } while (left != 0);
    put({digits.data() + k, digits.size() - k});
  }
  // The room holds the longest of each, so the encoders never lack it;
  // a text they could not have is left out rather than cut.
  void put_string(std::string_view text) {
    if (bytes.size() - length >= json::string_capacity(text.size())) {
      length += json::write_string(text, bytes.data() + length);
    }
  }
  void put_base64(std::string_view text) {
    if (bytes.size() - length >= json::base64_length(text.size())) {
      length += json::write_base64(text, bytes.data() + length);
    }
  }
  void put_counter(std::string_view key, text_io::count value, bool known) {
    put(key);
    if (known) put_number(value);
    else put("null");
  }
};

void build(record_text& r, const read_place& at, where_outcome outcome, const failures::exception_occurrence* failure) {
  const bool known = at.line > 0;
  const std::string_view text(at.text == nullptr ? "" : at.text, static_cast<std::size_t>(at.length));
  r.put("{\"read\":");
  r.put_number(at.read);
  r.put(",\"check\":");
  r.put_string(read_checks[static_cast<std::size_t>(at.read)]);  // up to its NUL
  r.put_counter(",\"line\":", at.line, known);
  r.put_counter(",\"column\":", at.col, known);
  r.put_counter(",\"page\":", at.page, known);
  r.put(",\"text\":");
  r.put_string(text);
  if (!json::is_utf8(text)) {
    r.put(",\"text_bytes\":\"");
    r.put_base64(text);
    r.put("\"");
  }
  r.put(",\"outcome\":");
  r.put_string(outcome_words[static_cast<std::size_t>(outcome)]);
  if (failure != nullptr) {
    r.put(",\"kind\":");
    r.put_string({failure->id->full_name, failure->id->name_length - 1});
    r.put(",\"message\":");
    r.put_string({failure->msg.data(), failure->msg_length});
  }
  r.put("}\n");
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
  where.current = {read, file->page, file->line, file->col, nullptr, 0};
}

void note_read_took(where_record& where, const char* text, std::int32_t length) {
  where.current.text = text;
  where.current.length = length;
  if (where.current.read == 7) where.name = where.current;
}

void note_code_read(where_record& where, text_io::file_type file, const text_io::field_seen& seen) {
  if (seen.begun) {
    // Each byte loaded moved the column by one; the loader stops at its
    // buffer's capacity, which a refused byte still counts.
    const text_io::count loaded = std::clamp<text_io::count>(file->col - seen.col, 0, text_io::field_capacity);
    where.current = {3, seen.page, seen.line, seen.col, seen.buf.data() + 1, loaded};
  } else {
    where.current = {3, file->page, file->line, file->col, nullptr, 0};
  }
  where.code = where.current;
}

void send_where(const where_record& where, where_outcome outcome, const failures::exception_occurrence* failure) {
  record_text r;
  const read_place& at = outcome == where_outcome::pass ? where.name : where.current;
  build(r, at, outcome, failure);
  // One request, and nothing done if the system refuses it: the record is
  // an aid beside the run, whose bytes and status it must never change.
  static_cast<void>(platform::write_channel(where.channel, r.bytes.data(), r.length));
}

}  // namespace check
