// What a run of the checker came to, read from its two outputs and its end.
#pragma once

#include <string_view>

#include "lot/codes.h"
#include "lot/text.h"
#include "platform/spawn.h"

namespace lot {

struct outcome {
  code c;
  // The data-file name, the ERREUR line, the report's message, or the
  // companion's own explanation; it points into the captured outputs or into
  // the scratch text given.
  std::string_view detail;
};

// `scratch` receives the detail that is made here (a signal, a status).
outcome read_outcome(const platform::captured& out, const platform::captured& err, platform::child_end end,
                     text_buffer& scratch);

}  // namespace lot
