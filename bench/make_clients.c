/* Creates COUNT mapped top-level windows on $DISPLAY, titled "client N" in WM_NAME and
 * _NET_WM_NAME, and exits leaving them there (close-down mode RetainPermanent; the server must
 * run with -noreset). A window manager frames them as it would any client's. */
#define _POSIX_C_SOURCE 200809L
#include "made.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_clients count\n");
    return 1;
  }
  long count = strtol(argv[1], NULL, 10);
  xcb_screen_t *screen;
  xcb_connection_t *conn = connect_or_exit("make_clients", &screen);
  xcb_atom_t net_wm_name = atom(conn, "_NET_WM_NAME"), utf8 = atom(conn, "UTF8_STRING");
  for (long i = 0; i < count; i++) {
    xcb_window_t window = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, (int16_t)(i % 50 * 30),
                      (int16_t)(i / 50 * 40 % 900), 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, NULL);
    char title[32];
    int length = snprintf(title, sizeof title, "client %ld", i + 1);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        (uint32_t)length, title);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, net_wm_name, utf8, 8, (uint32_t)length,
                        title);
    xcb_map_window(conn, window);
  }
  leave(conn);
  return 0;
}
