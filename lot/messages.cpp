// Messages of the companion, each in one write request.
#include "lot/messages.h"

#include <initializer_list>

#include "lot/shell_word.h"
#include "lot/text.h"
#include "platform/platform.h"
#include "platform/spawn.h"

namespace lot {

bool write_whole(bool to_error, std::string_view bytes) {
  const platform::stream s = to_error ? platform::standard_error() : platform::standard_output();
  return platform::write_once(s, bytes.data(), bytes.size()) == bytes.size();
}

// A piece may hold a name from the command line or the list: on a terminal,
// one that holds control bytes is shown as a shell word.
void complain(std::string_view first, std::string_view second, std::string_view third) {
  char bytes[1024];
  text_buffer line = buffer_over(bytes);
  const bool on_terminal = platform::is_terminal(platform::standard_error());
  line.add(program_name);
  line.add(" : ");
  for (const std::string_view piece : {first, second, third}) {
    if (on_terminal) add_shown(line, piece);
    else line.add(piece);
  }
  line.length = line.length < sizeof bytes ? line.length : sizeof bytes - 1;
  line.add("\n");
  // Nothing is left to tell a standard error that refuses a message.
  static_cast<void>(write_whole(true, line.view()));
}

}  // namespace lot
