// Shell words for a terminal: controls found by UTF-8 sequence, quoted by run.
#include "lot/shell_word.h"

#include "json/json_string.h"

namespace lot {

namespace {

// What the word is inside at the current byte.
enum class quoting { none, single, dollar };

void add_control_escape(text_buffer& into, unsigned char b) {
  constexpr std::string_view named = "abtnvfr";  // BEL (7) to CR (13)
  if (b >= 7 && b <= 13) {
    into.add("\\");
    into.add_byte(static_cast<unsigned char>(named[b - 7]));
    return;
  }
  into.add("\\");
  into.add_byte(static_cast<unsigned char>('0' + (b >> 6)));
  into.add_byte(static_cast<unsigned char>('0' + ((b >> 3) & 7)));
  into.add_byte(static_cast<unsigned char>('0' + (b & 7)));
}

// Leaves the quoting in force for `wanted`, closing the one before.
void switch_to(text_buffer& into, quoting& now, quoting wanted) {
  if (now == wanted) return;
  if (now != quoting::none) into.add("'");
  if (wanted == quoting::single) into.add("'");
  if (wanted == quoting::dollar) into.add("$'");
  now = wanted;
}

// The bytes to take together at `at` that are no control: a well-formed
// character whole, else one byte.
std::size_t text_length(std::string_view text, std::size_t at) {
  const std::size_t n = json::sequence_length(text, at);
  return n == 0 ? 1 : n;
}

}  // namespace

std::size_t control_length(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x20 || b == 0x7F) return 1;
  const std::size_t n = json::sequence_length(text, at);
  if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) return 2;
  return n == 0 && b <= 0x9F ? 1 : 0;  // an ASCII byte is always well formed: b is 0x80 or more
}

bool holds_control(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (control_length(text, at) > 0) return true;
    at += text_length(text, at);
  }
  return false;
}

void add_shell_word(text_buffer& into, std::string_view text) {
  quoting now = quoting::none;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t control = control_length(text, at);
    if (control > 0) {
      switch_to(into, now, quoting::dollar);
      for (std::size_t k = 0; k < control; ++k) add_control_escape(into, static_cast<unsigned char>(text[at + k]));
      at += control;
      continue;
    }
    if (text[at] == '\'') {
      switch_to(into, now, quoting::none);
      into.add("\\'");
      ++at;
      continue;
    }
    const std::size_t n = text_length(text, at);
    switch_to(into, now, quoting::single);
    into.add({text.data() + at, n});
    at += n;
  }
  switch_to(into, now, quoting::none);
}

void add_shown(text_buffer& into, std::string_view text) {
  if (holds_control(text)) add_shell_word(into, text);
  else into.add(text);
}

}  // namespace lot
