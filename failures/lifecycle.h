// The run's lifecycle: start-up in dependency order, one call of the main
// procedure, the end-of-run clean-up and the exit status.
#pragma once

namespace failures {

using main_procedure = void (*)();

// The main entry's whole work; returns the status of a normal end (0) and
// does not return after an unhandled failure.
int run_main(int argc, char** argv, char** envp, main_procedure procedure);

// Closes every file still open; the first call does it, later calls nothing.
void end_of_run_cleanup();

}  // namespace failures
