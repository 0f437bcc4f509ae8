// Environment, floating-point state and process end on POSIX.
#include <cfenv>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

const char* get_environment(const char* name) { return std::getenv(name); }

void reset_floating_point() {
  // The default environment masks every floating-point exception.
  static_cast<void>(std::fesetenv(FE_DFL_ENV));  // fails only for an invalid environment argument
}

void exit_process(int status) { std::exit(status); }

}  // namespace platform
