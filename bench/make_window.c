/* Creates a mapped top-level window of the given geometry on $DISPLAY, prints its id and exits.
 * The window is kept after the exit (close-down mode RetainPermanent), so no process has to stay
 * around to hold it; the server must run with -noreset. */
#define _POSIX_C_SOURCE 200809L
#include "made.h"

static long number(const char *text) { return strtol(text, NULL, 10); }

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: make_window x y width height border\n");
    return 1;
  }
  xcb_screen_t *screen;
  xcb_connection_t *conn = connect_or_exit("make_window", &screen);
  xcb_window_t window = xcb_generate_id(conn);
  xcb_void_cookie_t made = xcb_create_window_checked(
      conn, XCB_COPY_FROM_PARENT, window, screen->root, (int16_t)number(argv[1]),
      (int16_t)number(argv[2]), (uint16_t)number(argv[3]), (uint16_t)number(argv[4]),
      (uint16_t)number(argv[5]), XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, NULL);
  xcb_generic_error_t *error = xcb_request_check(conn, made);
  if (error) {
    fprintf(stderr, "make_window: CreateWindow failed, error %d\n", error->error_code);
    return 1;
  }
  xcb_map_window(conn, window);
  leave(conn);
  printf("0x%08x\n", window);
  return 0;
}
