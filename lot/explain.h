// For a person at a terminal: under a refused record, what the check expected at the read where it stopped, what it found, and the usual cause.
#pragma once

#include "lot/codes.h"
#include "lot/text.h"
#include "json/where_record.h"

namespace lot {

// The explanation's lines, each ended by a line feed; nothing for a pass or
// where the checker told no place.
void write_explanation(text_buffer& into, code c, const json::where_fields& where);

}  // namespace lot
