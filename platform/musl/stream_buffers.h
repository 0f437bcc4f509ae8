// The read-ahead buffers that musl streams were given and never free
// themselves: each kept beside its stream until the stream is closed.
#pragma once

#include "platform/platform.h"

namespace platform {

// Records `buffer` as the stream's; false when no more can be recorded (the
// stream then keeps its own buffer).
bool keep_stream_buffer(stream s, char* buffer);
// Drops the record of the stream's buffer and gives the buffer, or null.
char* forget_stream_buffer(stream s);

}  // namespace platform
