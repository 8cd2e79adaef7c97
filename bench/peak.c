/* Starts a program with its standard streams on /dev/null and prints its peak resident set in
   kilobytes, as wait4 reports it:   vkt_bench_peak PROGRAM [ARGS...]
   Linux carries the peak of the address space a process had before exec into its count, and a
   spawned child starts in its parent's, so a larger parent would hide a small program's own
   peak: this parent is a static C program whose own is below that of any dynamic one. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  posix_spawn_file_actions_t actions;
  pid_t child = 0;
  int status = 0;
  int spawned;
  struct rusage usage;
  if (argc < 2) {
    fputs("usage: vkt_bench_peak PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  spawned = posix_spawn(&child, argv[1], &actions, NULL, argv + 1, environ);
  if (spawned != 0) {
    fprintf(stderr, "vkt_bench_peak: cannot start %s: %s\n", argv[1], strerror(spawned));
    return 2;
  }
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "vkt_bench_peak: %s ended with status %d\n", argv[1], status);
    return 2;
  }
  printf("%ld\n", usage.ru_maxrss);
  return 0;
}
