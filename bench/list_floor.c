/* The least a rotation pass can do with a directory: open it, read every entry, examine each
 * one relative to the open directory, and sort the names in byte order. With a second argument
 * it also runs that program once, as a pass runs the viewer, so the two can be compared with the
 * same work on both sides. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int byname(const void *a, const void *b) {
  return strcmp(*(char *const *)a, *(char *const *)b);
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: list_floor directory [viewer]\n");
    return 2;
  }
  DIR *dir = opendir(argv[1]);
  if (!dir) {
    perror("opendir");
    return 1;
  }
  size_t count = 0, room = 64;
  char **names = malloc(room * sizeof *names);
  if (!names) {
    closedir(dir);
    return 1;
  }
  struct dirent *entry;
  struct stat st;
  errno = 0;
  while ((entry = readdir(dir))) {
    const char *name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      perror("fstatat");
      return 1;
    }
    if (count == room) {
      room *= 2;
      char **grown = realloc(names, room * sizeof *names);
      if (!grown) return 1;
      names = grown;
    }
    names[count] = strdup(name);
    if (!names[count++]) return 1;
  }
  if (errno) {
    perror("readdir");
    return 1;
  }
  closedir(dir);
  qsort(names, count, sizeof *names, byname);
  if (count == 0) return 1;

  int status = 0;
  if (argc == 3) {
    /* One pick and one viewer run, as in a pass. */
    const char *pick = names[(size_t)getpid() % count];
    size_t length = strlen(argv[1]) + 1 + strlen(pick) + 1;
    char *path = malloc(length);
    if (!path) return 1;
    snprintf(path, length, "%s/%s", argv[1], pick);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    char *child_argv[] = {argv[2], "--bg-scale", path, NULL};
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[2], &actions, NULL, child_argv, environ);
    if (rc != 0) {
      fprintf(stderr, "posix_spawnp: %s\n", strerror(rc));
      return 1;
    }
    if (waitpid(pid, &status, 0) < 0) return 1;
    free(path);
  }
  printf("%zu\n", count);
  for (size_t i = 0; i < count; ++i) free(names[i]);
  free(names);
  return status == 0 ? 0 : 1;
}
