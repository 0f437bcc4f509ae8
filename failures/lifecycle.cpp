// Module initialisation, the call of the main procedure and the end of the run.
#include "failures/lifecycle.h"

#include "failures/fault_handler.h"
#include "failures/occurrence.h"
#include "failures/report.h"
#include "failures/scratch.h"
#include "platform/platform.h"
#include "text_io/standard_files.h"

namespace failures {

namespace {

// Kept for the run-time services; nothing in the system reads them.
int command_argc = 0;
char** command_argv = nullptr;
char** command_envp = nullptr;

bool tracebacks_enabled = true;
bool run_finalized = false;
constexpr int normal_exit_status = 0;

void initialize_modules() {
  tracebacks_enabled = false;
  register_fault_handler();
  scratch_initialize();
  text_io::initialize_standard_files();
}

}  // namespace

void end_of_run_cleanup() {
  if (run_finalized) return;
  run_finalized = true;
  scratch_finalize();
  text_io::close_open_files();
}

int run_main(int argc, char** argv, char** envp, main_procedure procedure) {
  command_argc = argc;
  command_argv = argv;
  command_envp = envp;
  platform::reset_floating_point();
  bool unhandled = false;
  try {
    initialize_modules();
    procedure();
    end_of_run_cleanup();
  } catch (const raised&) {
    unhandled = true;
  }
  // Reported once the handler is left, so that no thrown object is alive
  // when the process ends: the current occurrence holds the whole failure.
  if (unhandled) unhandled_exception_terminate();
  return normal_exit_status;
}

}  // namespace failures
