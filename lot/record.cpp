// The two record forms and their escapes.
#include "lot/record.h"

namespace lot {

namespace {

// The backslash is escaped along with the separators, so a name holding a real backslash and "t"
// comes out with two backslashes and can't be read as a tab. Bytes above 127 pass through
// unchanged.
void add_tsv_field(text_buffer& into, std::string_view field) {
  for (const char c : field) {
    switch (c) {
      case '\t': into.add("\\t"); break;
      case '\r': into.add("\\r"); break;
      case '\n': into.add("\\n"); break;
      case '\0': into.add("\\0"); break;
      case '\\': into.add("\\\\"); break;
      default: into.add_byte(static_cast<unsigned char>(c));
    }
  }
}

// A JSON string holds UTF-8: bytes 128 to 255 become the two bytes of the
// Latin-1 character of that number, controls their escapes.
void add_json_byte(text_buffer& into, unsigned char byte) {
  switch (byte) {
    case '"': into.add("\\\""); return;
    case '\\': into.add("\\\\"); return;
    case '\n': into.add("\\n"); return;
    case '\r': into.add("\\r"); return;
    case '\t': into.add("\\t"); return;
    default: break;
  }
  // The cast to unsigned char in add_json_member matters here: as a negative char, a byte above
  // 127 would pass for a control.
  if (byte < 0x20 || byte == 0x7F) {
    into.add("\\u00");
    into.add_hex(byte, 2);
  } else if (byte < 0x80) {
    into.add_byte(byte);
  } else {
    // For 0xE9, the top two bits give 0xC3 and the low six give 0xA9.
    into.add_byte(static_cast<unsigned char>(0xC0 | (byte >> 6)));
    into.add_byte(static_cast<unsigned char>(0x80 | (byte & 0x3F)));
  }
}

// Only the value is escaped, so the key must need no escape. The last member also closes the brace
// that write_record opened.
void add_json_member(text_buffer& into, std::string_view key, std::string_view value, bool last) {
  into.add("\"");
  into.add(key);
  into.add("\":\"");
  for (const char c : value) add_json_byte(into, static_cast<unsigned char>(c));
  into.add(last ? "\"}" : "\",");
}

}  // namespace

void write_record(text_buffer& into, record_format format, std::string_view directory, code c,
                  std::string_view detail) {
  const code_facts& f = facts(c);
  if (format == record_format::tsv) {
    add_tsv_field(into, directory);
    into.add("\t");
    // The two names go in unescaped, so neither may hold a tab or line feed.
    into.add(verdict_name(f.verdict_of));
    into.add("\t");
    into.add(f.name);
    into.add("\t");
    add_tsv_field(into, detail);
  } else {
    into.add("{");
    add_json_member(into, "dir", directory, false);
    add_json_member(into, "verdict", verdict_name(f.verdict_of), false);
    add_json_member(into, "code", f.name, false);
    add_json_member(into, "detail", detail, true);
  }
  // Line feeds inside the directory and detail were escaped above, so this one marks the record's
  // end.
  into.add("\n");
}

}  // namespace lot
