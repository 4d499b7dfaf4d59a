/* A C program that only sleeps: the resident size that a sleeping process cannot go below. */
#define _POSIX_C_SOURCE 200809L
#include <stdlib.h>
#include <time.h>

int main(int argc, char **argv) {
  struct timespec wait = {argc > 1 ? strtol(argv[1], NULL, 10) : 3600, 0};
  while (nanosleep(&wait, &wait) != 0) {
  }
  return 0;
}
