// The text file record and its counters, shared by every text operation.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "text_io/text_io.h"

namespace text_io {

constexpr count count_last = 2147483647;

enum class shared_status_type : std::uint8_t { yes = 0, no = 1, none = 2 };

// The fields of the run-time's file record that this program keeps for its
// data model, though no operation of it reads them: is_temporary_file and
// is_text_file, access_method, line_length and page_length (always 0: lines
// and pages are unbounded) and self. Open and the standard files set them.

// The control block that every kind of file shares.
struct afcb {
  platform::stream stream;
  char* name;  // full name with its NUL, owned by the record
  char* form;  // folded form with its NUL, owned by the record
  file_mode mode;
  bool is_regular_file;
  bool is_temporary_file;
  bool is_system_file;
  bool is_text_file;
  shared_status_type shared_status;
  char access_method;
  struct text_afcb* next;
  struct text_afcb* prev;
};

struct text_afcb : afcb {
  count page;
  count line;
  count col;
  count line_length;
  count page_length;
  text_afcb* self;
  bool before_lm;
  bool before_lm_pm;
};

// Adds to a counter, stopping at count_last.
inline void count_add(count& counter, count amount) {
  counter = counter > count_last - amount ? count_last : counter + amount;
}

}  // namespace text_io
