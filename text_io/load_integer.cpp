// Loading an integer field from a text file, one byte of look-ahead at a time.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/integer_field.h"
#include "text_io/text_io_impl.h"

namespace text_io {

namespace {

bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }
bool is_extended_digit(int ch) {
  return is_digit(ch) || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// A run of digits and single underscores; `after_digit` is the state at its
// start, false after a base opener so that no underscore may lead.
void load_run(file_type file, field_buffer& buf, int& ptr, bool& loaded, bool (*digit)(int),
              bool after_digit) {
  // In "1__2" the second underscore stops the run and goes back to the stream. A single trailing
  // one, as in "1_", is loaded and left for the scan to judge.
  loaded = false;
  for (;;) {
    const int ch = loader_getc(file);
    if (digit(ch)) {
      ptr = store_char(file, ch, buf, ptr);
      after_digit = true;
      loaded = true;
    } else if (ch == '_' && after_digit) {
      ptr = store_char(file, ch, buf, ptr);
      after_digit = false;
      loaded = true;
    } else {
      loader_ungetc(ch, file);
      return;
    }
  }
}

}  // namespace

// Positions count from 1, so buf[0] is not written. The column moves before the capacity check, so
// a refused byte is counted too.
int store_char(file_type file, int ch, field_buffer& buf, int ptr) {
  count_add(file->col, 1);
  if (ptr == field_capacity) failures::raise_exception(failures::DATA_ERROR, "a-tigeau:438");
  buf[static_cast<std::size_t>(ptr + 1)] = static_cast<char>(ch);
  return ptr + 1;
}

void load_skip(file_type file) {
  check_read_status(file);
  pass_over_read_ahead(file);
  char c = get(file);
  while (c == ' ' || c == '\t') c = get(file);
  // The cast keeps a byte such as 0xff from turning negative and being mistaken for the end value,
  // which push_back ignores. Since get has counted this character, the column steps back with it.
  loader_ungetc(static_cast<unsigned char>(c), file);
  file->col -= 1;
}

void load(file_type file, char c1, char c2, field_buffer& buf, int& ptr, bool& loaded) {
  const int ch = loader_getc(file);
  loaded = ch == static_cast<unsigned char>(c1) || ch == static_cast<unsigned char>(c2);
  if (loaded) ptr = store_char(file, ch, buf, ptr);
  else loader_ungetc(ch, file);
}

void load(file_type file, char c1, char c2, field_buffer& buf, int& ptr) {
  bool loaded = false;
  load(file, c1, c2, buf, ptr, loaded);
}

void load(file_type file, char c, field_buffer& buf, int& ptr) {
  bool loaded = false;
  load(file, c, c, buf, ptr, loaded);
}

// The first character must be a digit, so a leading underscore is refused here; after it the run
// may go on with an underscore.
void load_digits(file_type file, field_buffer& buf, int& ptr, bool& loaded) {
  const int ch = loader_getc(file);
  if (!is_digit(ch)) {
    loader_ungetc(ch, file);
    loaded = false;
    return;
  }
  ptr = store_char(file, ch, buf, ptr);
  load_run(file, buf, ptr, loaded, is_digit, true);
  // load_run reports just what it added, which is nothing for a lone "7", so the first digit is
  // accounted for here.
  loaded = true;
}

void load_digits(file_type file, field_buffer& buf, int& ptr) {
  bool loaded = false;
  load_digits(file, buf, ptr, loaded);
}

void load_extended_digits(file_type file, field_buffer& buf, int& ptr, bool& loaded) {
  load_run(file, buf, ptr, loaded, is_extended_digit, false);
}

void load_extended_digits(file_type file, field_buffer& buf, int& ptr) {
  bool loaded = false;
  load_extended_digits(file, buf, ptr, loaded);
}

// Returns the last stored position. For "16#FF#E1" it goes 2 after the base, 3 at the opener, 5
// after the digits, 6 at the closer, 7 at the "E" and 8 at the end.
int load_integer(file_type file, field_buffer& buf, field_seen* seen) {
  int ptr = 0;
  bool loaded = false;
  load_skip(file);
  if (seen != nullptr) {
    seen->begun = true;
    // Taken after the blanks are skipped and before anything is stored, because the field's length
    // is later worked out as the column's distance from here.
    seen->at = {file->page, file->line, file->col};
  }
  load(file, '+', '-', buf, ptr);
  load_digits(file, buf, ptr, loaded);
  if (!loaded) return ptr;
  load(file, '#', ':', buf, ptr, loaded);
  if (loaded) {
    // The closer must be the same character as the opener: in "16#FF:" the colon stays in the
    // file.
    const char opener = buf[static_cast<std::size_t>(ptr)];
    load_extended_digits(file, buf, ptr);
    load(file, opener, buf, ptr);
  }
  load(file, 'E', 'e', buf, ptr, loaded);
  if (loaded) {
    load(file, '+', '-', buf, ptr);
    // Digits may be missing: "2E" loads as two characters, and the scan decides what they are
    // worth.
    load_digits(file, buf, ptr);
  }
  return ptr;
}

}  // namespace text_io
