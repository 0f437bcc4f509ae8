/* What the program must do at start before any of its work, and the floor
   does not: take machine faults on an alternate stack of its own, with a
   handler for each fault signal, those signals unblocked. Linked beside
   floor.c, it runs before main; it shows how much of the distance to the
   floor is that set-up alone. Never shipped. */
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>

enum { page = 4096, alternate_stack_size = 64 * 1024 };

static void on_fault(int signal_number, siginfo_t *info, void *context) {
  (void)signal_number;
  (void)info;
  (void)context;
}

__attribute__((constructor)) static void register_fault_handler(void) {
  static const int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
  sigset_t set;
  sigemptyset(&set);
  for (size_t k = 0; k < sizeof fault_signals / sizeof *fault_signals; k++)
    sigaddset(&set, fault_signals[k]);
  sigprocmask(SIG_UNBLOCK, &set, NULL);
  char *mapping = mmap(NULL, page + alternate_stack_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping != MAP_FAILED && mprotect(mapping + page, alternate_stack_size, PROT_READ | PROT_WRITE) == 0) {
    stack_t stack = {.ss_sp = mapping + page, .ss_size = alternate_stack_size};
    sigaltstack(&stack, NULL);
  }
  struct sigaction action = {0};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t k = 0; k < sizeof fault_signals / sizeof *fault_signals; k++)
    sigaction(fault_signals[k], &action, NULL);
}
