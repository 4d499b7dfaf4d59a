/* The least that answering "width and height of this window" can cost: connect, one GetGeometry,
 * print the two numbers, disconnect. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <xcb/xcb.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: geometry_floor wid\n");
    return 1;
  }
  xcb_connection_t *conn = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(conn)) {
    fprintf(stderr, "geometry_floor: unable to connect\n");
    return 1;
  }
  xcb_window_t window = (xcb_window_t)strtoul(argv[1], NULL, 16);
  xcb_get_geometry_reply_t *geometry =
      xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), NULL);
  if (!geometry) {
    fprintf(stderr, "geometry_floor: 0x%08x: no such window\n", window);
    return 1;
  }
  printf("%d %d\n", geometry->width, geometry->height);
  free(geometry);
  xcb_disconnect(conn);
  return 0;
}
