/* The least that answering "width and height of this window" can cost: connect, one GetGeometry,
 * print the two numbers, disconnect. With a second argument of 2 it asks twice, once per number,
 * as a tool that makes one request per letter does. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <xcb/xcb.h>

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: geometry_floor wid [requests]\n");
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
  int width = geometry->width, height = geometry->height;
  free(geometry);
  if (argc == 3 && strtol(argv[2], NULL, 10) == 2) {
    geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), NULL);
    if (!geometry) {
      fprintf(stderr, "geometry_floor: 0x%08x: no such window\n", window);
      return 1;
    }
    height = geometry->height;
    free(geometry);
  }
  printf("%d %d\n", width, height);
  xcb_disconnect(conn);
  return 0;
}
