#include "util.h"

#include <err.h>

#include <algorithm>
#include <cstdio>

int flush_stdout() {
  // ferror catches a write that failed earlier, when the buffer filled: that output is lost even
  // if this fflush succeeds.
  if (fflush(stdout) != EOF && !ferror(stdout)) return 0;
  warn("stdout");
  return 1;
}

void init_xcb(xcb_connection_t** conn) {
  *conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(*conn)) {
    flush_stdout();
    errx(1, "unable connect to the X server");  // word for word as the helpers say it too
  }
}

void kill_xcb(xcb_connection_t** conn) {
  if (*conn) xcb_disconnect(*conn);
}

void get_screen(xcb_connection_t* conn, xcb_screen_t** screen) {
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(conn));
  if (!roots.rem) {
    flush_stdout();
    errx(1, "unable to retrieve screen informations");  // as the helpers say it too
  }
  *screen = roots.data;
}

static reply<xcb_get_window_attributes_reply_t> attributes(xcb_connection_t* conn,
                                                           xcb_window_t window) {
  return reply<xcb_get_window_attributes_reply_t>(
      xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr));
}

int exists(xcb_connection_t* conn, xcb_window_t window) { return attributes(conn, window) ? 1 : 0; }

int mapped(xcb_connection_t* conn, xcb_window_t window) {
  auto a = attributes(conn, window);
  // Viewable needs the ancestors mapped too: a mapped window inside an unmapped parent gives 0.
  return a && a->map_state == XCB_MAP_STATE_VIEWABLE ? 1 : 0;
}

int ignore(xcb_connection_t* conn, xcb_window_t window) {
  auto a = attributes(conn, window);
  return a && a->override_redirect ? 1 : 0;
}

int get_windows(xcb_connection_t* conn, xcb_window_t window, xcb_window_t** list) {
  reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr));
  if (!tree) {
    flush_stdout();
    errx(1, "0x%08x: no such window", window);
  }
  int count = tree->children_len;
  *list = static_cast<xcb_window_t*>(malloc(sizeof **list * static_cast<size_t>(count)));
  // malloc may return null for zero bytes, so null is a failure only when there are children to
  // copy.
  if (!*list && count) {
    // errx exits without running destructors, so the reply is freed by hand.
    tree.reset();
    flush_stdout();
    errx(1, "0x%08x: out of memory for %d children", window, count);
  }
  std::copy_n(xcb_query_tree_children(tree.get()), count, *list);
  return count;
}
