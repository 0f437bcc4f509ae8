// The run's lifecycle: start-up in dependency order, one call of the main
// procedure, the end-of-run clean-up and the exit status.
#pragma once

namespace run {

using main_procedure = void (*)();

// The modules above this one that need initialising, in dependency order,
// each called once before the main procedure.
struct run_modules {
  const main_procedure* initializers;
  int count;
};

// The main entry's whole work: installs the report as the action for a
// failure that no region takes, then runs. Returns the status of a normal
// end (0) and does not return after an unhandled failure.
int run_main(run_modules modules, main_procedure procedure);

// What the end-of-run clean-up closes; the text-file module registers its
// closing of the open files when it starts up.
void register_end_of_run_action(main_procedure action);

// Runs the registered clean-up; the first call does it, later calls nothing.
void end_of_run_cleanup();

// True once the main procedure and the clean-up have completed and the
// process is on its way to a normal end: a failure from then on comes from
// the exit processing (an exit routine), not from the run.
bool run_ending_normally();

}  // namespace run
