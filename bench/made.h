/* What the bench's window makers share: the connection to $DISPLAY, atoms by name, and the exit
 * that leaves what they made on the server (close-down mode RetainPermanent, so no process has
 * to stay around to hold it; the server must run with -noreset). */
#ifndef BENCH_MADE_H
#define BENCH_MADE_H
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

/* connect_or_exit(NAME, &SCREEN): the connection and its first screen; NAME says who failed. */
static inline xcb_connection_t *connect_or_exit(const char *name, xcb_screen_t **screen) {
  xcb_connection_t *conn = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(conn)) {
    fprintf(stderr, "%s: unable to connect\n", name);
    exit(1);
  }
  *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  return conn;
}

static inline xcb_atom_t atom(xcb_connection_t *conn, const char *name) {
  xcb_intern_atom_reply_t *reply =
      xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
  free(reply);
  return atom;
}

/* leave(CONN): keeps what was made, waits until the server has it all, and disconnects. */
static inline void leave(xcb_connection_t *conn) {
  xcb_set_close_down_mode(conn, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), NULL)); /* a round trip */
  xcb_disconnect(conn);
}
#endif
