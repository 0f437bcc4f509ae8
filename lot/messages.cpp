// Messages of the companion, each in one write request.
#include "lot/messages.h"

#include "lot/text.h"
#include "platform/platform.h"

namespace lot {

bool write_whole(bool to_error, std::string_view bytes) {
  const platform::stream s = to_error ? platform::standard_error() : platform::standard_output();
  return platform::write_once(s, bytes.data(), bytes.size()) == bytes.size();
}

void complain(std::string_view first, std::string_view second, std::string_view third) {
  char bytes[1024];
  text_buffer line = buffer_over(bytes);
  line.add(program_name);
  line.add(" : ");
  line.add(first);
  line.add(second);
  line.add(third);
  line.length = line.length < sizeof bytes ? line.length : sizeof bytes - 1;
  line.add("\n");
  // Nothing is left to tell a standard error that refuses a message.
  static_cast<void>(write_whole(true, line.view()));
}

}  // namespace lot
