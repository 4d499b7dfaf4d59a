// quelt: prints the geometry and ids of X windows, or answers questions about one by exit status.
#include <err.h>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util.h"

enum { GEOM_WIDTH = 1, GEOM_HEIGHT = 2, GEOM_X = 4, GEOM_Y = 8, GEOM_BORDER = 16 };

static xcb_connection_t* conn;

// Every orderly end goes through here: output that never reached stdout is a failure.
[[noreturn]] static void finish(int status) {
  if (flush_stdout()) status = 1;
  exit(status);
}

[[noreturn]] static void usage(const char* program) {
  flush_stdout();
  fprintf(stderr, "usage: %s [-h] [bmiowhxy] <wid>\n", program);
  exit(1);
}

// A yes-or-no question ends the run: status 0 for yes, 1 for no.
[[noreturn]] static void answer(int yes) {
  kill_xcb(&conn);
  finish(yes ? 0 : 1);
}

// A closed standard descriptor would be taken by the connection's socket, and what is printed
// or reported would go to the server. Each closed one gets /dev/null, read-only, so that writes
// to it still fail as they would on the closed descriptor. open takes the lowest free
// descriptor, which is the one just found closed.
static void hold_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDONLY) != fd) err(1, "/dev/null");
  }
}

// In 64 bits, as unsigned long has them on x86-64 but not on i386: every id keeps its low 32 bits.
static xcb_window_t read_id(const char* arg) {
  return static_cast<xcb_window_t>(strtoull(arg, nullptr, 16));
}

// Each letter sends its own request, as the page says and callers may count on.
static int get_attribute(xcb_window_t window, int code) {
  reply<xcb_get_geometry_reply_t> geom(
      xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr));
  if (!geom) {
    flush_stdout();
    errx(1, "0x%08x: no such window", window);
  }
  switch (code) {
    case GEOM_WIDTH:
      return geom->width;
    case GEOM_HEIGHT:
      return geom->height;
    case GEOM_X:
      return geom->x;
    case GEOM_Y:
      return geom->y;
    case GEOM_BORDER:
      return geom->border_width;
    default:
      return 0;
  }
}

// The selector code of a geometry letter; 0 for any other character.
static int geometry_code(char letter) {
  switch (letter) {
    case 'w':
      return GEOM_WIDTH;
    case 'h':
      return GEOM_HEIGHT;
    case 'x':
      return GEOM_X;
    case 'y':
      return GEOM_Y;
    case 'b':
      return GEOM_BORDER;
    default:
      return 0;
  }
}

int main(int argc, char** argv) {
  // No argument, -h or anything that begins with it (-hw): the usage, before any connection.
  if (argc < 2 || strncmp(argv[1], "-h", 2) == 0) usage(argv[0]);
  hold_standard_descriptors();
  init_xcb(&conn);
  if (argc == 2) answer(exists(conn, read_id(argv[1])));  // a lone id: does it exist

  const char* letters = argv[1];
  for (int arg = 2; arg < argc; arg++) {
    xcb_window_t window = read_id(argv[arg]);
    for (const char* c = letters; *c; c++) {
      if (*c == 'i') {
        printf("0x%08x", window);  // the id as read, without asking the server
      } else if (*c == 'm') {
        answer(mapped(conn, window));
      } else if (*c == 'o') {
        answer(ignore(conn, window));
      } else if (int code = geometry_code(*c)) {
        printf("%d", get_attribute(window, code));
      } else {
        kill_xcb(&conn);
        usage(argv[0]);
      }
      putchar(c[1] ? ' ' : '\n');
    }
  }
  kill_xcb(&conn);
  finish(0);
}
