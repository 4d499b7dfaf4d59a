/* Creates a mapped top-level window of the given geometry on $DISPLAY, prints its id and exits.
 * The window is kept after the exit (close-down mode RetainPermanent), so no process has to stay
 * around to hold it; the server must run with -noreset. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <xcb/xcb.h>

static long number(const char *text) { return strtol(text, NULL, 10); }

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: make_window x y width height border\n");
    return 1;
  }
  xcb_connection_t *conn = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(conn)) {
    fprintf(stderr, "make_window: unable to connect\n");
    return 1;
  }
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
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
  xcb_set_close_down_mode(conn, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), NULL)); /* a round trip */
  printf("0x%08x\n", window);
  xcb_disconnect(conn);
  return 0;
}
