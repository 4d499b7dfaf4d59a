/* A stand-in for the image viewer that does nearly nothing: it exits 0 at once. When
 * COUNT_LOG names a file it appends one byte to it, so the file's size counts the calls. At the
 * calls listed in COUNT_RSS_AT (blank-separated numbers) it appends its parent's call number,
 * VmRSS and Rss (smaps_rollup) to COUNT_RSS_LOG; the parent is waiting for it then, in the
 * middle of that pass. At call COUNT_STOP it sends its parent SIGTERM. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static long field(const char *file, const char *name) {
  FILE *f = fopen(file, "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  size_t length = strlen(name);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, name, length) == 0) {
      value = strtol(line + length, NULL, 10);
      break;
    }
  fclose(f);
  return value;
}

int main(void) {
  const char *log = getenv("COUNT_LOG");
  if (!log) return 0;
  int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  struct stat st;
  int counted = write(fd, "x", 1) == 1 && fstat(fd, &st) == 0;
  close(fd);
  if (!counted) return 0;
  long call = (long)st.st_size;
  pid_t parent = getppid();

  const char *at = getenv("COUNT_RSS_AT");
  const char *rss_log = getenv("COUNT_RSS_LOG");
  if (at && rss_log) {
    char *end;
    for (long n = strtol(at, &end, 10); end != at; n = strtol(at, &end, 10)) {
      at = end;
      if (n != call) continue;
      char status[64], rollup[64];
      snprintf(status, sizeof status, "/proc/%d/status", (int)parent);
      snprintf(rollup, sizeof rollup, "/proc/%d/smaps_rollup", (int)parent);
      FILE *out = fopen(rss_log, "a");
      if (out) {
        fprintf(out, "%ld %ld %ld\n", call, field(status, "VmRSS:"), field(rollup, "Rss:"));
        fclose(out);
      }
    }
  }
  const char *stop = getenv("COUNT_STOP");
  if (stop && call >= strtol(stop, NULL, 10)) kill(parent, SIGTERM);
  return 0;
}
