/* Loaded into a program under test with LD_PRELOAD, to make what it does with time and
 * directories deterministic. Each part acts only when its variable is set:
 *   PRELOAD_CLOCK_NS=N      the wall clock (CLOCK_REALTIME) reads N nanoseconds since 1970
 *   PRELOAD_READDIR=reverse a directory's entries come in the reverse of the system's order
 *   PRELOAD_READDIR=eio     a directory's read fails with EIO after its first entry
 *   PRELOAD_SLEEP_LOG=FILE  every sleep appends the time it asked for ("SECONDS.NANOSECONDS")
 *                           to FILE and returns at once
 *   PRELOAD_NOMEM=spawned   once posix_spawn has returned, every malloc fails
 * The programs link libc dynamically, so these definitions take the place of libc's. Their
 * parameters are named here, not as in libc's headers, hence the NOLINTs. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Sets `real` to the definition that this one hides. */
#define LOOKUP(real, name)                 \
  do {                                     \
    void *found = dlsym(RTLD_NEXT, name);  \
    if (!found) abort();                   \
    memcpy(&(real), &found, sizeof found); \
  } while (0)

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int clock_gettime(clockid_t clock, struct timespec *ts) {
  static int (*real)(clockid_t, struct timespec *);
  const char *pinned = getenv("PRELOAD_CLOCK_NS");
  if (clock == CLOCK_REALTIME && pinned) {
    long long ns = strtoll(pinned, NULL, 10);
    ts->tv_sec = (time_t)(ns / 1000000000);
    ts->tv_nsec = (long)(ns % 1000000000);
    return 0;
  }
  if (!real) LOOKUP(real, "clock_gettime");
  return real(clock, ts);
}

/* The one directory being read, its entries taken whole on the first read. */
static DIR *held;
static struct dirent *entries;
static size_t count, left;

static struct dirent *reversedRead(DIR *dir, const char *name) {
  struct dirent *(*real)(DIR *);
  LOOKUP(real, name);
  const char *order = getenv("PRELOAD_READDIR");
  if (order && strcmp(order, "eio") == 0) {
    if (dir == held) {
      errno = EIO;
      return NULL;
    }
    held = dir;
    return real(dir);
  }
  if (!order || strcmp(order, "reverse") != 0) return real(dir);
  if (dir != held) {
    size_t capacity = 0;
    struct dirent *entry;
    held = dir;
    count = 0;
    errno = 0;
    while ((entry = real(dir)) != NULL) {
      if (count == capacity) {
        capacity = capacity ? 2 * capacity : 64;
        struct dirent *grown = realloc(entries, capacity * sizeof *entries);
        if (!grown) abort();
        entries = grown;
      }
      memcpy(&entries[count++], entry, sizeof *entry);
    }
    if (errno != 0) {
      held = NULL;
      return NULL;
    }
    left = count;
  }
  return left ? &entries[--left] : NULL;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
struct dirent *readdir(DIR *dir) {
  // A program built with 64-bit file offsets calls readdir64 instead; both read the same way.
  return reversedRead(dir, "readdir");
}
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
struct dirent64 *readdir64(DIR *dir) {
  // struct dirent64 is struct dirent wherever off_t has 64 bits, as on every 64-bit system.
  return (struct dirent64 *)reversedRead(dir, "readdir64");
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int closedir(DIR *dir) {
  static int (*real)(DIR *);
  if (!real) LOOKUP(real, "closedir");
  if (dir == held) held = NULL;
  return real(dir);
}

/* Appends the requested wait; true when the sleep is to be skipped. */
static int logged(clockid_t clock, int flags, const struct timespec *request) {
  const char *path = getenv("PRELOAD_SLEEP_LOG");
  if (!path) return 0;
  long long sec = request->tv_sec;
  long nsec = request->tv_nsec;
  if (flags & TIMER_ABSTIME) {
    struct timespec now;
    clock_gettime(clock, &now);
    sec -= now.tv_sec;
    nsec -= now.tv_nsec;
    if (nsec < 0) {
      nsec += 1000000000;
      --sec;
    }
  }
  char line[64];
  int n = snprintf(line, sizeof line, "%lld.%09ld\n", sec, nsec);
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!write(fd, line, (size_t)n);
    close(fd);
  }
  return 1;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int clock_nanosleep(clockid_t clock, int flags, const struct timespec *request,
                    struct timespec *remain) {
  static int (*real)(clockid_t, int, const struct timespec *, struct timespec *);
  if (logged(clock, flags, request)) return 0;
  if (!real) LOOKUP(real, "clock_nanosleep");
  return real(clock, flags, request, remain);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int nanosleep(const struct timespec *request, struct timespec *remain) {
  static int (*real)(const struct timespec *, struct timespec *);
  if (logged(CLOCK_REALTIME, 0, request)) return 0;
  if (!real) LOOKUP(real, "nanosleep");
  return real(request, remain);
}

static int spawned;

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int posix_spawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
                const posix_spawnattr_t *attributes, char *const argv[], char *const envp[]) {
  static int (*real)(pid_t *, const char *, const posix_spawn_file_actions_t *,
                     const posix_spawnattr_t *, char *const[], char *const[]);
  if (!real) LOOKUP(real, "posix_spawn");
  int result = real(pid, path, actions, attributes, argv, envp);
  const char *nomem = getenv("PRELOAD_NOMEM");
  if (nomem && strcmp(nomem, "spawned") == 0) spawned = 1;
  return result;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
void *malloc(size_t size) {
  static void *(*real)(size_t);
  if (spawned) {
    errno = ENOMEM;
    return NULL;
  }
  if (!real) LOOKUP(real, "malloc");
  return real(size);
}
