// quelt: prints the geometry and ids of X windows, or answers questions about one by exit status.
#include <err.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util.h"

enum { GEOM_WIDTH = 1, GEOM_HEIGHT = 2, GEOM_X = 4, GEOM_Y = 8, GEOM_BORDER = 16 };

static xcb_connection_t* conn;

// Every orderly end goes through here: output that never reached stdout is a failure.
[[noreturn]] static void finish(int status) {
  if (fflush(stdout) == EOF || ferror(stdout)) err(1, "stdout");
  exit(status);
}

[[noreturn]] static void usage(const char* program) {
  fprintf(stderr, "usage: %s [-h] [bmiowhxy] <wid>\n", program);
  finish(1);
}

[[noreturn]] static void answer(int yes) {
  kill_xcb(&conn);
  finish(yes ? 0 : 1);
}

static xcb_window_t read_id(const char* arg) {
  return static_cast<xcb_window_t>(strtoul(arg, nullptr, 16));
}

static int get_attribute(xcb_window_t window, int code) {
  reply<xcb_get_geometry_reply_t> geom(
      xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr));
  if (!geom) errx(1, "0x%08x: no such window", window);
  switch (code) {
    case GEOM_WIDTH: return geom->width;
    case GEOM_HEIGHT: return geom->height;
    case GEOM_X: return geom->x;
    case GEOM_Y: return geom->y;
    case GEOM_BORDER: return geom->border_width;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2 || strncmp(argv[1], "-h", 2) == 0) usage(argv[0]);
  init_xcb(&conn);
  if (argc == 2) answer(exists(conn, read_id(argv[1])));

  const char* letters = argv[1];
  for (int arg = 2; arg < argc; arg++) {
    xcb_window_t window = read_id(argv[arg]);
    for (const char* c = letters; *c; c++) {
      switch (*c) {
        case 'b': printf("%d", get_attribute(window, GEOM_BORDER)); break;
        case 'h': printf("%d", get_attribute(window, GEOM_HEIGHT)); break;
        case 'w': printf("%d", get_attribute(window, GEOM_WIDTH)); break;
        case 'x': printf("%d", get_attribute(window, GEOM_X)); break;
        case 'y': printf("%d", get_attribute(window, GEOM_Y)); break;
        case 'i': printf("0x%08x", window); break;
        case 'm': answer(mapped(conn, window));
        case 'o': answer(ignore(conn, window));
        default:
          kill_xcb(&conn);
          usage(argv[0]);
      }
      putchar(c[1] ? ' ' : '\n');
    }
  }
  kill_xcb(&conn);
  finish(0);
}
