// The program's entry: the lifecycle around the descriptor check run.
#include "check/vx_h308d2e5.h"
#include "failures/lifecycle.h"

int main(int argc, char** argv, char** envp) {
  return failures::run_main(argc, argv, envp, check::vx_h308d2e5);
}
