/* Creates a dock on $DISPLAY: a mapped top-level window of type _NET_WM_WINDOW_TYPE_DOCK, WIDTH
 * by HEIGHT at the bottom left of the screen, that reserves its height along the bottom with
 * _NET_WM_STRUT_PARTIAL and _NET_WM_STRUT, as panels do; prints its id and exits, the window
 * kept (see made.h). */
#define _POSIX_C_SOURCE 200809L
#include "made.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_dock width height\n");
    return 1;
  }
  uint32_t width = (uint32_t)strtoul(argv[1], NULL, 10),
           height = (uint32_t)strtoul(argv[2], NULL, 10);
  xcb_screen_t *screen;
  xcb_connection_t *conn = connect_or_exit("make_dock", &screen);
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
  leave(conn);
  printf("0x%08x\n", window);
  return 0;
}
