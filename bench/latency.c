/* The companion's latency: the time from a name's arrival on its standard
 * input to its record on standard output, each name sent once the last
 * record came (-j 1), beside the checker's own run time in the same
 * directory, both as medians in microseconds.
 *
 *   latency LOT CHECKER DIRECTORY COUNT
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Starts the companion once, with a pipe to its input and one from its output, then times each
   exchange of one name for one whole record. The checker runs are timed only after the companion
   has been reaped, so the two series do not compete for the machine. Each series fills its own
   array, which median sorts in place. */
extern char** environ;

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

/* Two comparisons give -1, 0 or 1; a difference cut to int would make 0.4 microseconds a tie. */
static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* Reorders the caller's array; an even count gives the mean of the middle pair, so 1, 2, 4, 9
   gives 3. */
static double median(double* v, int n) {
  qsort(v, (size_t)n, sizeof *v, by_value);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static void fail(const char* what) {
  perror(what);
  exit(1);
}

/* The checker run alone in the directory, its outputs to /dev/null. */
static double checker_run(const char* checker, const char* directory) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  /* Done in the child before the exec, so a relative checker path is looked up from that
     directory. */
  posix_spawn_file_actions_addchdir_np(&actions, directory);
  char* argv[] = {(char*)checker, NULL};
  pid_t pid;
  /* The time covers process creation, the run and the reaping, but not the preparation of the file
     actions. */
  const double start = now_us();
  if (posix_spawn(&pid, checker, &actions, NULL, argv, environ) != 0) fail("posix_spawn");
  int status;
  waitpid(pid, &status, 0);
  const double end = now_us();
  posix_spawn_file_actions_destroy(&actions);
  return end - start;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: latency LOT CHECKER DIRECTORY COUNT\n");
    return 2;
  }
  const int count = atoi(argv[4]);
  double* lot = malloc(sizeof(double) * (size_t)count);
  double* alone = malloc(sizeof(double) * (size_t)count);
  int in[2], out[2];
  if (!lot || !alone || pipe(in) != 0 || pipe(out) != 0) fail("setup");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  /* Were this end left open in the child, its own input would never reach end of file after the
     parent's close. */
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* lot_argv[] = {argv[1], "-q", "-j", "1", "--checker", argv[2], NULL};
  pid_t pid;
  if (posix_spawn(&pid, argv[1], &actions, NULL, lot_argv, environ) != 0) fail("posix_spawn");
  close(in[0]);
  close(out[1]);
  char line[8192];
  snprintf(line, sizeof line, "%s\n", argv[3]);
  const size_t length = strlen(line);
  char record[8192];
  for (int i = 0; i < count; ++i) {
    const double start = now_us();
    if (write(in[1], line, length) != (ssize_t)length) fail("write");
    size_t got = 0;
    /* A record may arrive in pieces, so reading goes on until a line feed comes last. A full
       buffer without one leaves a read of size 0, which ends in fail. */
    while (got == 0 || record[got - 1] != '\n') {
      const ssize_t n = read(out[0], record + got, sizeof record - got);
      if (n <= 0) fail("read");
      got += (size_t)n;
    }
    lot[i] = now_us() - start;
  }
  close(in[1]);
  int status;
  waitpid(pid, &status, 0);
  for (int i = 0; i < count; ++i) alone[i] = checker_run(argv[2], argv[3]);
  const double l = median(lot, count), a = median(alone, count);
  printf("%.0f %.0f\n", l, a);
  return 0;
}
