/* Creates a dock on $DISPLAY: a mapped top-level window of type _NET_WM_WINDOW_TYPE_DOCK, WIDTH
 * by HEIGHT at the bottom left of the screen, that reserves its height along the bottom with
 * _NET_WM_STRUT_PARTIAL and _NET_WM_STRUT, as panels do; prints its id and exits, the window
 * kept (close-down mode RetainPermanent; the server must run with -noreset). */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

static xcb_atom_t atom(xcb_connection_t *conn, const char *name) {
  xcb_intern_atom_reply_t *reply =
      xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
  free(reply);
  return atom;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_dock width height\n");
    return 1;
  }
  uint32_t width = (uint32_t)strtoul(argv[1], NULL, 10),
           height = (uint32_t)strtoul(argv[2], NULL, 10);
  xcb_connection_t *conn = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(conn)) {
    fprintf(stderr, "make_dock: unable to connect\n");
    return 1;
  }
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  int16_t y = (int16_t)(screen->height_in_pixels - height);
  xcb_window_t window = xcb_generate_id(conn);
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, y, (uint16_t)width,
                    (uint16_t)height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                    NULL);
  xcb_atom_t dock = atom(conn, "_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom(conn, "_NET_WM_WINDOW_TYPE"),
                      XCB_ATOM_ATOM, 32, 1, &dock);
  uint32_t strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom(conn, "_NET_WM_STRUT_PARTIAL"),
                      XCB_ATOM_CARDINAL, 32, 12, strut);
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom(conn, "_NET_WM_STRUT"),
                      XCB_ATOM_CARDINAL, 32, 4, strut);
  uint32_t hints[18] = {1 | 4, 0, (uint32_t)y}; /* USPosition, PPosition */
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  xcb_map_window(conn, window);
  xcb_set_close_down_mode(conn, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), NULL)); /* a round trip */
  printf("0x%08x\n", window);
  xcb_disconnect(conn);
  return 0;
}
