// quelt-place WID: where the centring example (contrib/centre-window) may put the window WID, as
// one line of numbers:
//
//   KIND FRAME FULLSCREEN MAXVERT MAXHORZ SHADED GL GR GT GB AX AY AW AH WINDOW OVERRIDE
//   HX HY HW HH FX FY FW FH
//
// (one line; fields are only ever added at its end, so that a reader of the first ones keeps
// working.)
// WID is the window itself, or a frame (a child of the root) that holds one window that the
// window manager manages (it carries WM_STATE): then that client is read as if it had been given.
// KIND: 0 WID is its frame itself (a child of the root window); 1 WID is the client that the
// window manager manages inside the frame; 2 WID is a window inside an application's own; 3 WID
// is a root window; 4 WID is on another screen than DISPLAY names. For 3 and 4 every other
// number is 0.
// FRAME: the ancestor of WID that is a child of the root, as 0x%08x (as quelt writes ids).
// FULLSCREEN MAXVERT MAXHORZ SHADED: 1 where the window's _NET_WM_STATE holds that very atom.
// GL GR GT GB: how much of the frame the user does not see, on its left, right, top and bottom:
// a client that draws its own shadow says so in its _GTK_FRAME_EXTENTS; else what the frame
// holds beyond the client and the decoration that _NET_FRAME_EXTENTS says the window manager
// draws around it (the invisible borders that marco and metacity grab for resizing). 0 0 0 0
// where neither says anything the frame can hold.
// AX AY AW AH: the work area of the frame's head: the head less what every viewable window but
// WID's frame reserves along the screen's edges with _NET_WM_STRUT_PARTIAL (or _NET_WM_STRUT),
// measured from the screen's edges, each edge of a strut dropped where it would leave nothing of
// the head or reaches past the screen; then met with the window manager's _NET_WORKAREA of the
// current desktop where that leaves some of it.
// WINDOW: the window read and to be moved (the client, where WID is its frame; else WID).
// OVERRIDE: 1 where WINDOW is override-redirect (a menu, a tooltip, a bar), else 0.
// HX HY HW HH: the frame's head: among the heads (the RandR monitors where there are more than
// one, else the Xinerama heads, else the screen) one that holds the frame's centre, else the
// one nearest to it; of those, the one that holds most of the frame, then the one whose work
// area's centre is nearest the frame's, then the smallest.
// FX FY FW FH: the frame's place and outer size (its border included) once it has kept them for
// 60 ms (QUELT_PLACE_REST_MS, where set), as ConfigureNotify events tell, and 2 s at most: a
// window just mapped may still be placed, or slid into place.
//
// It prints no name or title. Every request of a kind is sent before the first reply is awaited,
// so that a run costs a few round trips whatever the number of windows.
#include <err.h>
#include <poll.h>
#include <time.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinerama.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "replies.h"

namespace {

enum atom_index {
  net_wm_state,
  net_wm_state_fullscreen,
  net_wm_state_maximized_vert,
  net_wm_state_maximized_horz,
  net_wm_state_shaded,
  wm_state,
  gtk_frame_extents,
  net_frame_extents,
  net_wm_strut_partial,
  net_wm_strut,
  net_workarea,
  net_current_desktop,
  net_client_list,
  atom_count
};
const char* const atom_names[atom_count] = {"_NET_WM_STATE",
                                            "_NET_WM_STATE_FULLSCREEN",
                                            "_NET_WM_STATE_MAXIMIZED_VERT",
                                            "_NET_WM_STATE_MAXIMIZED_HORZ",
                                            "_NET_WM_STATE_SHADED",
                                            "WM_STATE",
                                            "_GTK_FRAME_EXTENTS",
                                            "_NET_FRAME_EXTENTS",
                                            "_NET_WM_STRUT_PARTIAL",
                                            "_NET_WM_STRUT",
                                            "_NET_WORKAREA",
                                            "_NET_CURRENT_DESKTOP",
                                            "_NET_CLIENT_LIST"};

xcb_atom_t atoms[atom_count];

// A rectangle of the screen; right and bottom are past its last column and line.
struct area {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return left >= right || top >= bottom; }
  int64_t size() const { return int64_t{right - left} * (bottom - top); }
  bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A length or place the server gave as CARDINAL, as a coordinate (X's are 16 bits).
int coord(uint32_t n) { return static_cast<int>(std::min<uint32_t>(n, 65535)); }

area meet(const area& a, const area& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

xcb_get_property_cookie_t get_property(xcb_connection_t* conn, xcb_window_t window,
                                       xcb_atom_t property, uint32_t units) {
  // An atom the server has never heard of is on no window: no request for it.
  if (!property) return {0};
  return xcb_get_property(conn, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units);
}

// The window id as quelt prints it: 0x and one to eight hexadecimal digits, nothing else.
bool parse_id(const char* text, xcb_window_t* id) {
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  size_t digits = strlen(text + 2);
  if (digits < 1 || digits > 8 || strspn(text + 2, "0123456789abcdefABCDEF") != digits)
    return false;
  *id = static_cast<xcb_window_t>(strtoul(text + 2, nullptr, 16));
  return true;
}

// The heads: the active RandR monitors where there are more than one (Xvfb lists one of the
// whole screen beside those set on it), else the Xinerama heads; empty where neither says more.
// Both extensions' requests are sent before either reply is awaited.
std::vector<area> get_heads(xcb_connection_t* conn, xcb_window_t root) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(conn, &xcb_randr_id);
  const xcb_query_extension_reply_t* xinerama = xcb_get_extension_data(conn, &xcb_xinerama_id);
  bool has_randr = randr && randr->present, has_xinerama = xinerama && xinerama->present;
  xcb_randr_query_version_cookie_t version{0};
  xcb_randr_get_monitors_cookie_t monitors{0};
  xcb_xinerama_is_active_cookie_t active{0};
  xcb_xinerama_query_screens_cookie_t screens{0};
  if (has_randr) {
    version = xcb_randr_query_version(conn, 1, 5);
    monitors = xcb_randr_get_monitors(conn, root, 1);
  }
  if (has_xinerama) {
    active = xcb_xinerama_is_active(conn);
    screens = xcb_xinerama_query_screens(conn);
  }
  std::vector<area> heads;
  if (has_randr) {
    reply<xcb_randr_query_version_reply_t> v(xcb_randr_query_version_reply(conn, version, nullptr));
    // monitors came with RandR 1.5
    bool listed = v && (v->major_version > 1 || v->minor_version >= 5);
    reply<xcb_randr_get_monitors_reply_t> m(xcb_randr_get_monitors_reply(conn, monitors, nullptr));
    if (listed && m && m->nMonitors > 1) {
      for (auto it = xcb_randr_get_monitors_monitors_iterator(m.get()); it.rem;
           xcb_randr_monitor_info_next(&it))
        heads.push_back(
            {it.data->x, it.data->y, it.data->x + it.data->width, it.data->y + it.data->height});
    }
  }
  if (has_xinerama) {
    reply<xcb_xinerama_is_active_reply_t> a(xcb_xinerama_is_active_reply(conn, active, nullptr));
    reply<xcb_xinerama_query_screens_reply_t> s(
        xcb_xinerama_query_screens_reply(conn, screens, nullptr));
    if (heads.empty() && a && a->state && s) {
      for (auto it = xcb_xinerama_query_screens_screen_info_iterator(s.get()); it.rem;
           xcb_xinerama_screen_info_next(&it))
        heads.push_back({it.data->x_org, it.data->y_org, it.data->x_org + it.data->width,
                         it.data->y_org + it.data->height});
    }
  }
  return heads;
}

// The struts of every viewable window in the branches of the tree below `tops` (children of the
// root), as _NET_WM_STRUT_PARTIAL's twelve numbers (a plain _NET_WM_STRUT made into one along
// the whole of its edges). The walk goes down a level at a time, each level one round, and stops
// in a branch (a child of the root) at the level where it finds the window that carries WM_STATE:
// the client, below which lies only what the application made, beside it only what the window
// manager drew around it. A strut is a client's, so none is looked for deeper than that. The
// clients that the window manager lists (`listed`) are found first, each by its way up to the
// root, one round per level: a branch with one of them is read at that client alone, with no
// walk down (openbox's frames hold fifty windows of its own beside the client), and the walk down
// finds the rest.
std::vector<std::vector<uint32_t>> get_struts(xcb_connection_t* conn, xcb_window_t root,
                                              const std::vector<xcb_window_t>& tops,
                                              const std::vector<xcb_window_t>& listed, int sw,
                                              int sh) {
  struct at {
    xcb_window_t window = 0;
    size_t branch = 0;    // the child of the root it lies in
    bool listed = false;  // a listed client, found by its way up: nothing below it is read
  };
  std::vector<at> level;
  level.reserve(tops.size());
  std::vector<bool> found(tops.size());  // the branch's client is found
  std::vector<std::pair<xcb_window_t, size_t>> branch_of;
  branch_of.reserve(tops.size());
  for (size_t i = 0; i < tops.size(); i++) branch_of.push_back({tops[i], i});
  std::sort(branch_of.begin(), branch_of.end());
  std::vector<std::pair<xcb_window_t, xcb_window_t>> up;  // a listed client and an ancestor
  up.reserve(listed.size());
  for (xcb_window_t c : listed) up.push_back({c, c});
  for (int depth = 0; !up.empty() && depth < 8; depth++) {
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(up.size());
    for (auto [_, w] : up) trees.push_back(xcb_query_tree(conn, w));
    std::vector<std::pair<xcb_window_t, xcb_window_t>> higher;
    for (size_t i = 0; i < up.size(); i++) {
      reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, trees[i], nullptr));
      if (!tree || tree->parent == root) continue;  // gone, or a child of the root itself
      auto b = std::lower_bound(branch_of.begin(), branch_of.end(),
                                std::pair<xcb_window_t, size_t>{tree->parent, 0});
      if (b != branch_of.end() && b->first == tree->parent) {
        level.push_back({up[i].first, b->second, true});
        found[b->second] = true;
      } else if (tree->parent) {
        higher.push_back({up[i].first, tree->parent});
      }
    }
    up = std::move(higher);
  }
  // the branches with a listed client are read at that client alone
  for (size_t i = 0; i < tops.size(); i++)
    if (!found[i]) level.push_back({tops[i], i});
  std::vector<std::vector<uint32_t>> struts;
  while (!level.empty()) {
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> states, partials, plains;
    std::vector<xcb_query_tree_cookie_t> trees;
    for (const at& w : level) {
      attributes.push_back(xcb_get_window_attributes(conn, w.window));
      states.push_back(get_property(conn, w.window, w.listed ? 0 : atoms[wm_state], 2));
      partials.push_back(get_property(conn, w.window, atoms[net_wm_strut_partial], 12));
      plains.push_back(get_property(conn, w.window, atoms[net_wm_strut], 4));
      trees.push_back(w.listed ? xcb_query_tree_cookie_t{0} : xcb_query_tree(conn, w.window));
    }
    std::vector<at> deeper;
    for (size_t i = 0; i < level.size(); i++) {
      reply<xcb_get_window_attributes_reply_t> a(
          xcb_get_window_attributes_reply(conn, attributes[i], nullptr));
      bool client = level[i].listed || !values_of(conn, states[i]).empty();
      auto partial = values_of(conn, partials[i]);
      auto plain = values_of(conn, plains[i]);
      reply<xcb_query_tree_reply_t> tree(
          level[i].listed ? nullptr : xcb_query_tree_reply(conn, trees[i], nullptr));
      // what is not viewable reserves nothing, nor does anything inside it
      if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      auto last_line = static_cast<uint32_t>(sh - 1), last_column = static_cast<uint32_t>(sw - 1);
      if (partial.size() == 12)
        struts.push_back(partial);
      else if (plain.size() == 4)
        struts.push_back({plain[0], plain[1], plain[2], plain[3], 0, last_line, 0, last_line, 0,
                          last_column, 0, last_column});
      if (client) found[level[i].branch] = true;
      if (client || !tree) continue;
      xcb_window_t* children = xcb_query_tree_children(tree.get());
      for (int k = 0; k < xcb_query_tree_children_length(tree.get()); k++)
        deeper.push_back({children[k], level[i].branch});
    }
    std::erase_if(deeper, [&](const at& w) { return found[w.branch]; });
    level = std::move(deeper);
  }
  return struts;
}

// The head less what the struts reserve of it, each measured from the screen's edge and taken
// only where the stretch it reserves along that edge runs along the head. An edge's reservation
// that reaches past the screen, or that would leave nothing of the head with those before it,
// is dropped; every other one counts.
area less_struts(const area& head, const std::vector<std::vector<uint32_t>>& struts, int sw,
                 int sh) {
  // compared as 64-bit numbers: a CARDINAL does not fit an int, nor a long on 32-bit machines
  auto along = [](uint32_t from, uint32_t to, int start, int end) {
    return int64_t{from} < int64_t{end} && int64_t{to} >= int64_t{start};
  };
  area left = head;
  for (const auto& s : struts) {
    if (s[0] > 0 && s[0] < static_cast<uint32_t>(sw) && along(s[4], s[5], head.top, head.bottom) &&
        coord(s[0]) < left.right)
      left.left = std::max(left.left, coord(s[0]));
    if (s[1] > 0 && s[1] < static_cast<uint32_t>(sw) && along(s[6], s[7], head.top, head.bottom) &&
        sw - coord(s[1]) > left.left)
      left.right = std::min(left.right, sw - coord(s[1]));
    if (s[2] > 0 && s[2] < static_cast<uint32_t>(sh) && along(s[8], s[9], head.left, head.right) &&
        coord(s[2]) < left.bottom)
      left.top = std::max(left.top, coord(s[2]));
    if (s[3] > 0 && s[3] < static_cast<uint32_t>(sh) &&
        along(s[10], s[11], head.left, head.right) && sh - coord(s[3]) > left.top)
      left.bottom = std::min(left.bottom, sh - coord(s[3]));
  }
  return left;
}

// The screen less every strut along the whole of its edge, as a window manager's _NET_WORKAREA
// counts them.
area all_struts(const std::vector<std::vector<uint32_t>>& struts, int sw, int sh) {
  area left{0, 0, sw, sh};
  for (const auto& s : struts) {
    if (s[0] < static_cast<uint32_t>(sw)) left.left = std::max(left.left, coord(s[0]));
    if (s[1] < static_cast<uint32_t>(sw)) left.right = std::min(left.right, sw - coord(s[1]));
    if (s[2] < static_cast<uint32_t>(sh)) left.top = std::max(left.top, coord(s[2]));
    if (s[3] < static_cast<uint32_t>(sh)) left.bottom = std::min(left.bottom, sh - coord(s[3]));
  }
  return left;
}

// The head less the struts, met with the window manager's _NET_WORKAREA of the current desktop
// (`workareas`, four numbers a desktop) where that leaves some of it. A window manager keeps one
// rectangle for all heads, less every strut along the whole of its edge: of it only what
// reserves more than the struts do (its own panels) is taken.
area work_area(const area& head, const std::vector<std::vector<uint32_t>>& struts,
               const std::vector<uint32_t>& workareas, size_t desktop, int sw, int sh) {
  area work = less_struts(head, struts, sw, sh);
  if (desktop >= workareas.size() / 4) return work;
  const uint32_t* w = &workareas[4 * desktop];
  area published{coord(w[0]), coord(w[1]), coord(w[0]) + coord(w[2]), coord(w[1]) + coord(w[3])};
  area reserved = all_struts(struts, sw, sh);
  area own{published.left > reserved.left ? published.left : work.left,
           published.top > reserved.top ? published.top : work.top,
           published.right < reserved.right ? published.right : work.right,
           published.bottom < reserved.bottom ? published.bottom : work.bottom};
  area met = meet(work, own);
  return met.empty() ? work : met;
}

// How far the point is from the area (0 inside it), squared.
int64_t distance(const area& a, int64_t x, int64_t y) {
  int64_t dx = x < a.left ? a.left - x : x >= a.right ? x - a.right + 1 : 0;
  int64_t dy = y < a.top ? a.top - y : y >= a.bottom ? y - a.bottom + 1 : 0;
  return dx * dx + dy * dy;
}

// Whether what is seen of the frame is centred in the work area within a pixel along a side
// where it fits and is not maximised, and along at least one such side.
bool centred_in(const area& work, const area& seen, const bool state[4]) {
  bool fits[2] = {!state[2] && seen.right - seen.left <= work.right - work.left,
                  !state[1] && seen.bottom - seen.top <= work.bottom - work.top};
  int64_t off[2] = {
      seen.left - (work.left + (work.right - work.left - (seen.right - seen.left)) / 2),
      seen.top - (work.top + (work.bottom - work.top - (seen.bottom - seen.top)) / 2)};
  for (int i = 0; i < 2; i++)
    if (fits[i] && (off[i] > 1 || off[i] < -1)) return false;
  return fits[0] || fits[1];
}

// The frame's head (see the top comment), or the whole screen where there are no heads; its
// work area in *work.
area head_of(const std::vector<area>& heads, const area& outline, const area& seen,
             const bool state[4], area* work, const std::vector<std::vector<uint32_t>>& struts,
             const std::vector<uint32_t>& workareas, size_t desktop, int sw, int sh) {
  area best{0, 0, sw, sh};
  *work = work_area(best, struts, workareas, desktop, sw, sh);
  int64_t cx = (int64_t{outline.left} + outline.right) / 2,
          cy = (int64_t{outline.top} + outline.bottom) / 2;
  // the order: those that hold its centre, of them one it is centred in, then the smallest;
  // else the one that holds most of it, then the nearest, then the smallest
  int64_t key[4] = {};
  bool found = false;
  for (const area& h : heads) {
    area w = work_area(h, struts, workareas, desktop, sw, sh);
    area shared = meet(h, outline);
    int64_t k[4] = {0, centred_in(w, seen, state) ? 0 : 1, h.size(), 0};
    if (!h.holds(static_cast<int>(cx), static_cast<int>(cy)))
      k[0] = 1, k[1] = shared.empty() ? 0 : -shared.size(), k[2] = distance(h, cx, cy),
      k[3] = h.size();
    if (!found || std::lexicographical_compare(k, k + 4, key, key + 4)) {
      std::copy(k, k + 4, key);
      best = h, *work = w, found = true;
    }
  }
  return best;
}

// What of the frame (`outline`) is seen, when the window (`client`, its outer edges on the
// screen; the frame itself when it has none) says: drawn by itself inside its shadow (`gtk`:
// _GTK_FRAME_EXTENTS), or inside a decoration of the window manager's (`decoration`:
// _NET_FRAME_EXTENTS); as "LEFT RIGHT TOP BOTTOM" of the frame that is not seen, in `edges`.
// Where what it says does not fit in the frame, all of the frame is seen.
void unseen_edges(const area& outline, const area& client, const std::vector<uint32_t>& gtk,
                  const std::vector<uint32_t>& decoration, uint32_t edges[4]) {
  area seen = outline;
  if (gtk.size() == 4)
    seen = {client.left + coord(gtk[0]), client.top + coord(gtk[2]), client.right - coord(gtk[1]),
            client.bottom - coord(gtk[3])};
  else if (decoration.size() == 4)
    seen = {client.left - coord(decoration[0]), client.top - coord(decoration[2]),
            client.right + coord(decoration[1]), client.bottom + coord(decoration[3])};
  bool inside = seen.left >= outline.left && seen.top >= outline.top &&
                seen.right <= outline.right && seen.bottom <= outline.bottom;
  if (seen.empty() || !inside) return;
  edges[0] = static_cast<uint32_t>(seen.left - outline.left);
  edges[1] = static_cast<uint32_t>(outline.right - seen.right);
  edges[2] = static_cast<uint32_t>(seen.top - outline.top);
  edges[3] = static_cast<uint32_t>(outline.bottom - seen.bottom);
}

// The one window inside the frame that carries WM_STATE (the client a window manager manages),
// or 0 where there is none or more than one; the frame itself where it carries it. A level of
// the tree a round; no deeper than a client.
xcb_window_t client_in(xcb_connection_t* conn, xcb_window_t frame) {
  std::vector<xcb_window_t> level{frame}, clients;
  for (int depth = 0; !level.empty() && depth < 8 && clients.size() < 2; depth++) {
    std::vector<xcb_get_property_cookie_t> states;
    std::vector<xcb_query_tree_cookie_t> trees;
    for (xcb_window_t w : level) {
      states.push_back(get_property(conn, w, atoms[wm_state], 2));
      trees.push_back(xcb_query_tree(conn, w));
    }
    std::vector<xcb_window_t> deeper;
    for (size_t i = 0; i < level.size(); i++) {
      bool client = !values_of(conn, states[i]).empty();
      reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, trees[i], nullptr));
      if (client) {
        if (level[i] == frame) return frame;
        clients.push_back(level[i]);
      } else if (tree) {
        xcb_window_t* children = xcb_query_tree_children(tree.get());
        deeper.insert(deeper.end(), children,
                      children + xcb_query_tree_children_length(tree.get()));
      }
    }
    level = std::move(deeper);
  }
  return clients.size() == 1 ? clients[0] : 0;
}

// Milliseconds on a clock that only goes forward.
int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// Waits for the frame, whose StructureNotify events this connection selected at `since`, to be
// at rest: no ConfigureNotify for `rest` ms, and at most 2 s from `since`; each one that comes
// makes `outline` its place and size. False if the frame is destroyed meanwhile.
bool at_rest(xcb_connection_t* conn, xcb_window_t frame, int64_t since, int rest, area* outline) {
  int64_t last = since, end = since + 2000;
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) {
      uint8_t type = e->response_type & 0x7f;
      if (type == XCB_CONFIGURE_NOTIFY) {
        auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
        if (c->window == frame) {
          int b = c->border_width;
          *outline = {c->x, c->y, c->x + c->width + 2 * b, c->y + c->height + 2 * b};
          last = now_ms();
        }
      } else if (type == XCB_DESTROY_NOTIFY &&
                 reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == frame) {
        free(e);
        return false;
      }
      free(e);
    }
    int64_t now = now_ms(), until = std::min(last + rest, end);
    if (now >= until || xcb_connection_has_error(conn)) return !xcb_connection_has_error(conn);
    pollfd fd{xcb_get_file_descriptor(conn), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(until - now));
  }
}

// Prints the line, disconnects, and returns the program's status.
struct seen_window {
  int kind = 0;
  xcb_window_t frame = 0, window = 0;
  bool state[4] = {};
  uint32_t extents[4] = {};
  bool override_redirect = false;
  area work, head, outline;
};
int finish(xcb_connection_t* conn, const seen_window& w) {
  printf("%d 0x%08x %d %d %d %d %u %u %u %u %d %d %d %d 0x%08x %d %d %d %d %d %d %d %d %d\n",
         w.kind, w.frame, w.state[0], w.state[1], w.state[2], w.state[3], w.extents[0],
         w.extents[1], w.extents[2], w.extents[3], w.work.left, w.work.top,
         w.work.right - w.work.left, w.work.bottom - w.work.top, w.window, w.override_redirect,
         w.head.left, w.head.top, w.head.right - w.head.left, w.head.bottom - w.head.top,
         w.outline.left, w.outline.top, w.outline.right - w.outline.left,
         w.outline.bottom - w.outline.top);
  xcb_disconnect(conn);
  if (fflush(stdout) == EOF || ferror(stdout)) err(1, "stdout");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  xcb_window_t wid = 0;
  if (argc != 2 || !parse_id(argv[1], &wid)) {
    fprintf(stderr, "usage: %s WID\n", argv[0]);
    return 1;
  }
  int rest = 60;  // ms
  if (const char* r = getenv("QUELT_PLACE_REST_MS"); r && *r)
    rest = static_cast<int>(std::clamp(strtol(r, nullptr, 10), 0L, 2000L));
  int screen_number = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(conn)) errx(1, "unable connect to the X server");
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number && screens.rem; i++) xcb_screen_next(&screens);
  if (!screens.rem) errx(1, "unable to retrieve screen informations");
  xcb_window_t root = screens.data->root;
  int sw = screens.data->width_in_pixels, sh = screens.data->height_in_pixels;

  // The first round asks the extensions and the window's place in the tree with the atoms.
  xcb_prefetch_extension_data(conn, &xcb_randr_id);
  xcb_prefetch_extension_data(conn, &xcb_xinerama_id);
  xcb_query_tree_cookie_t up = xcb_query_tree(conn, wid);
  intern_atoms(conn, atom_names, atoms, atom_count);
  reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, up, nullptr));
  if (!tree) errx(1, "0x%08x: no such window", wid);
  seen_window seen;
  if (tree->root == wid || tree->root != root) {
    seen.kind = tree->root == wid ? 3 : 4;
    return finish(conn, seen);
  }
  // The frame: one round per level up.
  xcb_window_t frame = wid;
  while (tree->parent != root) {
    frame = tree->parent;
    tree.reset(xcb_query_tree_reply(conn, xcb_query_tree(conn, frame), nullptr));
    if (!tree) errx(1, "0x%08x: gone while it was read", wid);
  }
  // Its moves are followed from here on; a frame given for its client is read as the client.
  uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn, frame, XCB_CW_EVENT_MASK, &structure);
  int64_t since = now_ms();
  xcb_window_t window = wid;
  if (frame == wid) {
    if (xcb_window_t client = client_in(conn, frame)) window = client;
  }

  auto attributes_cookie = xcb_get_window_attributes(conn, window);
  auto states_cookie = get_property(conn, window, atoms[net_wm_state], 64);
  auto wm_state_cookie = get_property(conn, window, atoms[wm_state], 2);
  auto extents_cookie = get_property(conn, window, atoms[gtk_frame_extents], 4);
  auto decoration_cookie = get_property(conn, window, atoms[net_frame_extents], 4);
  auto client_cookie = xcb_get_geometry(conn, window);
  auto corner_cookie = xcb_translate_coordinates(conn, window, root, 0, 0);
  auto workarea_cookie = get_property(conn, root, atoms[net_workarea], 4096);
  auto desktop_cookie = get_property(conn, root, atoms[net_current_desktop], 1);
  auto geometry_cookie = xcb_get_geometry(conn, frame);
  auto tops_cookie = xcb_query_tree(conn, root);
  auto listed_cookie = get_property(conn, root, atoms[net_client_list], 65536);
  std::vector<area> heads = get_heads(conn, root);

  reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(conn, attributes_cookie, nullptr));
  seen.override_redirect = attributes && attributes->override_redirect;
  for (uint32_t atom : values_of(conn, states_cookie)) {
    for (int i = 0; i < 4; i++) {
      xcb_atom_t wanted = atoms[net_wm_state_fullscreen + i];
      if (wanted && atom == wanted) seen.state[i] = true;
    }
  }
  seen.kind = frame == window ? 0 : values_of(conn, wm_state_cookie).empty() ? 2 : 1;
  auto gtk = values_of(conn, extents_cookie);
  auto decoration = values_of(conn, decoration_cookie);
  reply<xcb_get_geometry_reply_t> c(xcb_get_geometry_reply(conn, client_cookie, nullptr));
  reply<xcb_translate_coordinates_reply_t> corner(
      xcb_translate_coordinates_reply(conn, corner_cookie, nullptr));
  auto workareas = values_of(conn, workarea_cookie);
  auto desktop = values_of(conn, desktop_cookie);
  reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn, geometry_cookie, nullptr));
  reply<xcb_query_tree_reply_t> tops(xcb_query_tree_reply(conn, tops_cookie, nullptr));
  if (!g || !tops || !c || !corner || !attributes) errx(1, "0x%08x: gone while it was read", wid);

  std::vector<xcb_window_t> others;
  xcb_window_t* children = xcb_query_tree_children(tops.get());
  for (int i = 0; i < xcb_query_tree_children_length(tops.get()); i++)
    if (children[i] != frame) others.push_back(children[i]);
  std::vector<xcb_window_t> listed;
  for (xcb_window_t id : values_of(conn, listed_cookie))
    if (id != window) listed.push_back(id);
  auto struts = get_struts(conn, root, others, listed, sw, sh);

  int b = g->border_width;
  seen.outline = {g->x, g->y, g->x + g->width + 2 * b, g->y + g->height + 2 * b};
  area before = seen.outline;
  if (!at_rest(conn, frame, since, rest, &seen.outline))
    errx(1, "0x%08x: gone while it was read", wid);
  b = c->border_width;
  // the client where it is now: it moved with its frame
  int dx = seen.outline.left - before.left, dy = seen.outline.top - before.top;
  area client{corner->dst_x - b + dx, corner->dst_y - b + dy, corner->dst_x + c->width + b + dx,
              corner->dst_y + c->height + b + dy};
  // only a client that the window manager manages has its decoration around it
  unseen_edges(seen.outline, client, gtk, seen.kind == 1 ? decoration : std::vector<uint32_t>{},
               seen.extents);
  seen.frame = frame, seen.window = window;
  const uint32_t* e = seen.extents;
  area visible{seen.outline.left + coord(e[0]), seen.outline.top + coord(e[2]),
               seen.outline.right - coord(e[1]), seen.outline.bottom - coord(e[3])};
  seen.head = head_of(heads, seen.outline, visible, seen.state, &seen.work, struts, workareas,
                      desktop.empty() ? 0 : desktop[0], sw, sh);
  return finish(conn, seen);
}
