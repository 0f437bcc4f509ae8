// Module initialisation, the call of the main procedure and the end of the run.
#include "run/lifecycle.h"

#include "run/fault_handler.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "run/report.h"
#include "storage/scratch.h"
#include "platform/platform.h"

namespace run {

namespace {

bool run_finalized = false;
bool normal_end_begun = false;
main_procedure end_of_run_action = nullptr;
constexpr int normal_exit_status = 0;

void initialize_modules(run_modules modules) {
  register_fault_handler();
  storage::scratch_initialize();
  for (int k = 0; k < modules.count; ++k) modules.initializers[k]();
}

}  // namespace

void register_end_of_run_action(main_procedure action) { end_of_run_action = action; }

void end_of_run_cleanup() {
  if (run_finalized) return;
  run_finalized = true;
  storage::scratch_finalize();
  if (end_of_run_action != nullptr) end_of_run_action();
}

bool run_ending_normally() { return normal_end_begun; }

int run_main(run_modules modules, main_procedure procedure) {
  failures::set_unhandled_action(unhandled_exception_terminate);
  platform::prepare_process();
  platform::reset_floating_point();
  const bool completed = failures::completes([&] {
    initialize_modules(modules);
    procedure();
    end_of_run_cleanup();
  });
  // The current occurrence holds the whole failure that left the run.
  if (!completed) unhandled_exception_terminate();
  normal_end_begun = true;
  return normal_exit_status;
}

}  // namespace run
