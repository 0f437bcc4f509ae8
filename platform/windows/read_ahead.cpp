// The read-ahead of an msvcrt stream is not looked into: every byte goes
// through get_char, as the text mode makes it.
#include "platform/platform.h"

namespace platform {

read_ahead peek_ahead(stream /*s*/) { return {nullptr, 0}; }
void consume_ahead(stream /*s*/, std::size_t /*n*/) {}

}  // namespace platform
