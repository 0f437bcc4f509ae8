// The program's entry: the lifecycle around the descriptor check run.
#include "check/vx_h308d2e5.h"
#include "run/lifecycle.h"
#include "platform/platform.h"
#include "text_io/text_io.h"

int main() {
  platform::prepare_fault_signals(platform::fault_dispositions::kept);
  static constexpr run::main_procedure initializers[] = {text_io::initialize};
  const int status = run::run_main({initializers, 1}, check::vx_h308d2e5);
  platform::end_normally(status);
}
