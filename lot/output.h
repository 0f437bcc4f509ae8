// The record leaving now: formatted into a block that grows for a long
// name, then written as standard output takes it, which may be a part at a
// time when it does not block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lot/codes.h"
#include "lot/record.h"
#include "json/where_record.h"
#include "platform/spawn.h"

namespace lot {

struct record_out {
  char* bytes = nullptr;
  std::size_t capacity = 0;
  std::size_t length = 0;
  std::size_t written = 0;  // [written, length) not yet taken
  bool blocked = false;     // standard output takes no more now: wait for it
};

// How writing ended when it could not go on.
struct output_refusal {
  bool reader_left;
  std::uint32_t error;  // another refusal's system error, else 0
  platform::refusal reason;
};

// What a record may carry beyond its four fields: where the check stopped,
// as the checker told it, shown in TSV only when asked, and an explanation
// for a person at a terminal.
struct record_extras {
  json::where_fields where;
  bool tsv_where = false;
  bool explain = false;
};

// The record of these fields as the one leaving next; false when no memory
// is left for it.
bool stage_record(record_out& out, record_format format, std::string_view directory, code c, std::string_view detail,
                  const record_extras& extras);
// True while part of the staged record has not left.
inline bool pending(const record_out& out) { return out.written < out.length; }
// Writes what standard output takes of the staged record now; true unless
// it was refused (then `why`).
bool write_staged(record_out& out, output_refusal& why);
void release(record_out& out);

}  // namespace lot
