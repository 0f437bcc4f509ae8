// Module initialisation, the call of the main procedure and the end of the run.
#include "failures/lifecycle.h"

#include "failures/fault_handler.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "failures/report.h"
#include "failures/scratch.h"
#include "platform/platform.h"

namespace failures {

namespace {

// Kept for the run-time services; nothing in the system reads them.
int command_argc = 0;
char** command_argv = nullptr;
char** command_envp = nullptr;

bool tracebacks_enabled = true;
bool run_finalized = false;
bool normal_end_begun = false;
main_procedure end_of_run_action = nullptr;
constexpr int normal_exit_status = 0;

void initialize_modules(run_modules modules) {
  tracebacks_enabled = false;
  register_fault_handler();
  scratch_initialize();
  for (int k = 0; k < modules.count; ++k) modules.initializers[k]();
}

}  // namespace

void register_end_of_run_action(main_procedure action) { end_of_run_action = action; }

void end_of_run_cleanup() {
  if (run_finalized) return;
  run_finalized = true;
  scratch_finalize();
  if (end_of_run_action != nullptr) end_of_run_action();
}

bool run_ending_normally() { return normal_end_begun; }

int run_main(int argc, char** argv, char** envp, run_modules modules, main_procedure procedure) {
  command_argc = argc;
  command_argv = argv;
  command_envp = envp;
  platform::prepare_process();
  platform::reset_floating_point();
  const bool completed = completes([&] {
    initialize_modules(modules);
    procedure();
    end_of_run_cleanup();
  });
  // The current occurrence holds the whole failure that left the run.
  if (!completed) unhandled_exception_terminate();
  normal_end_begun = true;
  return normal_exit_status;
}

}  // namespace failures
