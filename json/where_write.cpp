// Writing the side channel's record: one flat JSON object and a line feed.
#include <algorithm>
#include <array>

#include "json/where_record.h"

namespace json {

namespace {

struct record_text {
  char* bytes;
  std::size_t capacity;
  std::size_t length = 0;

  void put(std::string_view text) {
    const std::size_t taken = std::min(text.size(), capacity - length);
    std::copy_n(text.data(), taken, bytes + length);
    length += taken;
  }
  void put_key(std::string_view key, bool first = false) {
    put(first ? "{\"" : ",\"");
    put(key);
    put("\":");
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
    if (capacity - length >= string_capacity(text.size())) {  // GCOVR_EXCL_BR_LINE unreachable: the room holds the longest text of each field
      length += write_string(text, bytes + length);
    }
  }
  void put_base64(std::string_view text) {
    if (capacity - length >= base64_length(text.size())) {  // GCOVR_EXCL_BR_LINE unreachable: the room holds the longest text of each field
      length += write_base64(text, bytes + length);
    }
  }
  void put_counter(std::string_view key, std::int32_t value, bool known) {
    put_key(key);
    if (known) put_number(value);
    else put("null");
  }
};

}  // namespace

std::size_t write_where(const where_written& w, char* out, std::size_t capacity) {
  record_text r{out, capacity};
  r.put_key(where_key::read, true);
  r.put_number(w.read);
  r.put_key(where_key::check);
  r.put_string(w.check);
  r.put_counter(where_key::line, w.line, w.counted);
  r.put_counter(where_key::column, w.column, w.counted);
  r.put_counter(where_key::page, w.page, w.counted);
  r.put_key(where_key::text);
  r.put_string(w.text);
  if (!is_utf8(w.text)) {
    r.put_key(where_key::text_bytes);
    r.put("\"");
    r.put_base64(w.text);
    r.put("\"");
  }
  r.put_key(where_key::outcome);
  r.put_string(w.outcome);
  if (w.failed) {
    r.put_key(where_key::kind);
    r.put_string(w.kind);
    r.put_key(where_key::message);
    r.put_string(w.message);
  }
  r.put("}\n");
  return r.length;
}

}  // namespace json
