/* The floor that quelt-windows is measured against: the same requests on a bare server, one at a
 * time, each reply awaited before the next request is sent. Interns the atoms, reads the root's
 * _NET_SUPPORTING_WM_CHECK and _NET_CLIENT_LIST and its attributes, lists its children, asks
 * each for its attributes, WM_STATE and children, and prints each viewable child that is not
 * override-redirect with its _NET_WM_NAME or WM_NAME, as "0x%x<TAB>title" (the title's bytes as
 * they are: a bench window's title is plain ASCII). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

static xcb_atom_t atom(xcb_connection_t *conn, const char *name) {
  xcb_intern_atom_reply_t *r =
      xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

static xcb_get_property_reply_t *property(xcb_connection_t *conn, xcb_window_t w, xcb_atom_t p,
                                          xcb_atom_t type, uint32_t units) {
  return xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, p, type, 0, units), NULL);
}

static int by_id(const void *a, const void *b) {
  xcb_window_t x = *(const xcb_window_t *)a, y = *(const xcb_window_t *)b;
  return x < y ? -1 : x > y;
}

int main(void) {
  xcb_connection_t *conn = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(conn)) return 1;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
  xcb_atom_t check = atom(conn, "_NET_SUPPORTING_WM_CHECK"), list = atom(conn, "_NET_CLIENT_LIST");
  xcb_atom_t wm_state = atom(conn, "WM_STATE"), net_wm_name = atom(conn, "_NET_WM_NAME");
  xcb_atom_t utf8 = atom(conn, "UTF8_STRING");
  atom(conn, "COMPOUND_TEXT");
  free(property(conn, root, check, XCB_GET_PROPERTY_TYPE_ANY, 1));
  free(property(conn, root, list, XCB_GET_PROPERTY_TYPE_ANY, 65536));
  free(xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, root), NULL));
  xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, root), NULL);
  if (!tree) return 1;
  int n = xcb_query_tree_children_length(tree), count = 0;
  xcb_window_t *children = xcb_query_tree_children(tree);
  xcb_window_t *shown = malloc(sizeof *shown * (size_t)(n ? n : 1));
  if (!shown) return 1;
  for (int i = 0; i < n; i++) {
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, children[i]), NULL);
    int keep = a && !a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    free(property(conn, children[i], wm_state, wm_state, 1));
    free(xcb_query_tree_reply(conn, xcb_query_tree(conn, children[i]), NULL));
    if (keep) shown[count++] = children[i];
  }
  qsort(shown, (size_t)count, sizeof *shown, by_id);
  for (int i = 0; i < count; i++) {
    xcb_get_property_reply_t *p = property(conn, shown[i], net_wm_name, utf8, 1024);
    xcb_get_property_reply_t *name =
        property(conn, shown[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024);
    if (!p || !xcb_get_property_value_length(p)) {
      free(p);
      p = name;
    } else {
      free(name);
    }
    int length = p ? xcb_get_property_value_length(p) : 0;
    printf("0x%x\t%.*s\n", shown[i], length, length ? (const char *)xcb_get_property_value(p) : "");
    free(p);
  }
  free(shown);
  free(tree);
  xcb_disconnect(conn);
  return 0;
}
