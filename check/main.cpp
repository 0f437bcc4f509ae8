// The program's entry: the lifecycle around the descriptor check run.
#include "check/vx_h308d2e5.h"
#include "failures/lifecycle.h"
#include "platform/platform.h"
#include "text_io/standard_files.h"

int main(int argc, char** argv, char** envp) {
  platform::prepare_fault_signals(platform::fault_dispositions::kept);
  static constexpr failures::main_procedure initializers[] = {text_io::initialize};
  const int status = failures::run_main(argc, argv, envp, {initializers, 1}, check::vx_h308d2e5);
  platform::end_normally(status);
}
