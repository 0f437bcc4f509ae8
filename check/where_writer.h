// Where the check stopped: the read, what it was for, the descriptor's own counters at it, the bytes it took.
#pragma once

#include <cstdint>

#include "failures/occurrence.h"
#include "platform/platform.h"
#include "text_io/text_io.h"

namespace check {

// One read of the check's sequence (1 to 8; 0 before the first) as the
// descriptor's counters stood where the text it took begins. The counters
// are 0 while the descriptor is not open; `text` points into the buffer
// that the read filled.
struct read_place {
  std::int32_t read = 0;
  text_io::count page = 0;
  text_io::count line = 0;
  text_io::count col = 0;
  const char* text = nullptr;
  std::int32_t length = 0;
};

enum class where_outcome : std::uint8_t { pass, reject, failure };

// The record of the side channel. `on` only when VX_H308D2E5_WHERE_FD names
// an open descriptor (a handle value on Windows); off, nothing is noted and
// nothing written.
struct where_record {
  bool on = false;
  platform::channel_value channel = -1;
  read_place current;  // the read begun last, or the one a check judged
  read_place code;     // read 3, which its check judges after read 4
  read_place name;     // read 7, which describes a pass
};

// The run's one look at the environment.
where_record where_at_start();

// The noting itself, for the channel on.
void note_read_begun(where_record& where, std::int32_t read, text_io::file_type file);
void note_read_took(where_record& where, const char* text, std::int32_t length);
void note_code_read(where_record& where, text_io::file_type file, const text_io::field_seen& seen);

// Off, each read costs a test of `on`: the calls below are inline.

// A read begins: the descriptor's counters now are where its text begins.
inline void begin_read(where_record& where, std::int32_t read, text_io::file_type file) {
  if (where.on) note_read_begun(where, read, file);
}
// The bytes the read took, a trailing carriage return included.
inline void read_took(where_record& where, const char* text, std::int32_t length) {
  if (where.on) note_read_took(where, text, length);
}
// The format code's read ended, or failed: its place is where the field
// began, and its text the bytes loaded, counted by the column reached since.
inline void code_read(where_record& where, text_io::file_type file, const text_io::field_seen& seen) {
  if (where.on) note_code_read(where, file, seen);
}
// The format code's check failed: the record names read 3, not read 4.
inline void code_judged(where_record& where) {
  if (where.on) where.current = where.code;
}

// The writing itself, for the channel on.
void send_where(const where_record& where, where_outcome outcome, const failures::exception_occurrence* failure);

// The record as one JSON object on one line, written in one request; a
// failure's kind and message as the failure report gives them. A write
// refused is let go: the side channel never changes the run.
inline void write_where(const where_record& where, where_outcome outcome,
                        const failures::exception_occurrence* failure) {
  if (where.on) send_where(where, outcome, failure);
}

}  // namespace check
