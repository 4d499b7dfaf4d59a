// quelt-place WID: where the centring example (contrib/centre-window) may put the window WID, as
// one line of numbers:
//
//   KIND FRAME FULLSCREEN MAXVERT MAXHORZ SHADED GL GR GT GB AX AY AW AH
//
// KIND: 0 WID is its frame itself (a child of the root window); 1 WID is the client that the
// window manager manages (it carries WM_STATE) inside the frame; 2 WID is a window inside an
// application's own; 3 WID is a root window; 4 WID is on another screen than DISPLAY names.
// For 3 and 4 every other number is 0.
// FRAME: the ancestor of WID that is a child of the root, as 0x%08x (as quelt writes ids).
// FULLSCREEN MAXVERT MAXHORZ SHADED: 1 where WID's _NET_WM_STATE holds that very atom, else 0.
// GL GR GT GB: how much of the frame the user does not see, on its left, right, top and bottom:
// a client that draws its own shadow says so in its _GTK_FRAME_EXTENTS; else what the frame
// holds beyond the client and the decoration that _NET_FRAME_EXTENTS says the window manager
// draws around it (the invisible borders that marco and metacity grab for resizing). 0 0 0 0
// where neither says anything the frame can hold.
// AX AY AW AH: the work area of the head that holds the frame's centre: the head (the smallest
// RandR monitor that holds it where there are more than one, else the smallest Xinerama head,
// else the screen) less what every viewable window but WID's frame reserves along the screen's
// edges with _NET_WM_STRUT_PARTIAL (or _NET_WM_STRUT), measured from the screen's edges, then met
// with the window manager's _NET_WORKAREA of the current desktop where that leaves some of it.
//
// It prints no name or title. Every request of a kind is sent before the first reply is awaited,
// so that a run costs a few round trips whatever the number of windows.
#include <err.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinerama.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  long size() const { return long{right - left} * (bottom - top); }
  bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A length or place the server gave as CARDINAL, as a coordinate (X's are 16 bits).
int coord(uint32_t n) { return static_cast<int>(std::min<uint32_t>(n, 65535)); }

area meet(area a, area b) {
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
// root, one round per level: a branch with one of them needs no walk down (openbox's frames hold
// fifty windows of its own beside the client), and the walk down finds the rest.
std::vector<std::vector<uint32_t>> get_struts(xcb_connection_t* conn, xcb_window_t root,
                                              const std::vector<xcb_window_t>& tops,
                                              const std::vector<xcb_window_t>& listed, int sw,
                                              int sh) {
  struct at {
    xcb_window_t window;
    size_t branch;  // the child of the root it lies in
  };
  std::vector<at> level;
  level.reserve(tops.size());
  for (size_t i = 0; i < tops.size(); i++) level.push_back({tops[i], i});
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
        level.push_back({up[i].first, b->second});
        found[b->second] = true;
      } else if (tree->parent) {
        higher.push_back({up[i].first, tree->parent});
      }
    }
    up = std::move(higher);
  }
  std::vector<std::vector<uint32_t>> struts;
  while (!level.empty()) {
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> states, partials, plains;
    std::vector<xcb_query_tree_cookie_t> trees;
    for (auto [w, _] : level) {
      attributes.push_back(xcb_get_window_attributes(conn, w));
      states.push_back(get_property(conn, w, atoms[wm_state], 2));
      partials.push_back(get_property(conn, w, atoms[net_wm_strut_partial], 12));
      plains.push_back(get_property(conn, w, atoms[net_wm_strut], 4));
      trees.push_back(xcb_query_tree(conn, w));
    }
    std::vector<at> deeper;
    for (size_t i = 0; i < level.size(); i++) {
      reply<xcb_get_window_attributes_reply_t> a(
          xcb_get_window_attributes_reply(conn, attributes[i], nullptr));
      bool client = !values_of(conn, states[i]).empty();
      auto partial = values_of(conn, partials[i]);
      auto plain = values_of(conn, plains[i]);
      reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, trees[i], nullptr));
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
// only where the stretch it reserves along that edge runs along the head.
area less_struts(area head, const std::vector<std::vector<uint32_t>>& struts, int sw, int sh) {
  auto along = [](uint32_t from, uint32_t to, int start, int end) {
    return int64_t{from} < end && int64_t{to} >= start;
  };
  area left = head;
  for (const auto& s : struts) {
    if (s[0] > 0 && along(s[4], s[5], head.top, head.bottom))
      left.left = std::max(left.left, coord(s[0]));
    if (s[1] > 0 && along(s[6], s[7], head.top, head.bottom))
      left.right = std::min(left.right, sw - coord(s[1]));
    if (s[2] > 0 && along(s[8], s[9], head.left, head.right))
      left.top = std::max(left.top, coord(s[2]));
    if (s[3] > 0 && along(s[10], s[11], head.left, head.right))
      left.bottom = std::min(left.bottom, sh - coord(s[3]));
  }
  // panels that would leave nothing of the head reserve nothing of it
  return left.empty() ? head : left;
}

// The screen less every strut along the whole of its edge, as a window manager's _NET_WORKAREA
// counts them.
area all_struts(const std::vector<std::vector<uint32_t>>& struts, int sw, int sh) {
  area left{0, 0, sw, sh};
  for (const auto& s : struts) {
    left.left = std::max(left.left, coord(s[0]));
    left.right = std::min(left.right, sw - coord(s[1]));
    left.top = std::max(left.top, coord(s[2]));
    left.bottom = std::min(left.bottom, sh - coord(s[3]));
  }
  return left;
}

// The smallest head that holds the point, or the whole screen.
area head_of(const std::vector<area>& heads, int x, int y, int sw, int sh) {
  area head{0, 0, sw, sh};
  bool found = false;
  for (const area& h : heads) {
    if (h.holds(x, y) && (!found || h.size() < head.size())) head = h, found = true;
  }
  return head;
}

// The head less the struts, met with the window manager's _NET_WORKAREA of the current desktop
// (`workareas`, four numbers a desktop) where that leaves some of it. A window manager keeps one
// rectangle for all heads, less every strut along the whole of its edge: of it only what
// reserves more than the struts do (its own panels) is taken.
area work_area(area head, const std::vector<std::vector<uint32_t>>& struts,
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

// What of the frame (`outline`) is seen, when the window (`client`, its outer edges on the
// screen; the frame itself when it has none) says: drawn by itself inside its shadow (`gtk`:
// _GTK_FRAME_EXTENTS), or inside a decoration of the window manager's (`decoration`:
// _NET_FRAME_EXTENTS); as "LEFT RIGHT TOP BOTTOM" of the frame that is not seen, in `edges`.
// Where what it says does not fit in the frame, all of the frame is seen.
void unseen_edges(area outline, area client, const std::vector<uint32_t>& gtk,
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

// Prints the line, disconnects, and returns the program's status.
int finish(xcb_connection_t* conn, int kind, xcb_window_t frame, const bool state[4],
           const uint32_t extents[4], area work) {
  printf("%d 0x%08x %d %d %d %d %u %u %u %u %d %d %d %d\n", kind, frame, state[0], state[1],
         state[2], state[3], extents[0], extents[1], extents[2], extents[3], work.left, work.top,
         work.right - work.left, work.bottom - work.top);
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
  bool state[4] = {};
  uint32_t extents[4] = {};
  if (tree->root == wid || tree->root != root)
    return finish(conn, tree->root == wid ? 3 : 4, 0, state, extents, {});
  // The frame: one round per level up.
  xcb_window_t frame = wid;
  while (tree->parent != root) {
    frame = tree->parent;
    tree.reset(xcb_query_tree_reply(conn, xcb_query_tree(conn, frame), nullptr));
    if (!tree) errx(1, "0x%08x: gone while it was read", wid);
  }

  auto states_cookie = get_property(conn, wid, atoms[net_wm_state], 64);
  auto wm_state_cookie = get_property(conn, wid, atoms[wm_state], 2);
  auto extents_cookie = get_property(conn, wid, atoms[gtk_frame_extents], 4);
  auto decoration_cookie = get_property(conn, wid, atoms[net_frame_extents], 4);
  auto client_cookie = xcb_get_geometry(conn, wid);
  auto corner_cookie = xcb_translate_coordinates(conn, wid, root, 0, 0);
  auto workarea_cookie = get_property(conn, root, atoms[net_workarea], 4096);
  auto desktop_cookie = get_property(conn, root, atoms[net_current_desktop], 1);
  auto geometry_cookie = xcb_get_geometry(conn, frame);
  auto tops_cookie = xcb_query_tree(conn, root);
  auto listed_cookie = get_property(conn, root, atoms[net_client_list], 65536);
  std::vector<area> heads = get_heads(conn, root);

  for (uint32_t atom : values_of(conn, states_cookie)) {
    for (int i = 0; i < 4; i++) {
      xcb_atom_t wanted = atoms[net_wm_state_fullscreen + i];
      if (wanted && atom == wanted) state[i] = true;
    }
  }
  int kind = frame == wid ? 0 : values_of(conn, wm_state_cookie).empty() ? 2 : 1;
  auto gtk = values_of(conn, extents_cookie);
  auto decoration = values_of(conn, decoration_cookie);
  reply<xcb_get_geometry_reply_t> c(xcb_get_geometry_reply(conn, client_cookie, nullptr));
  reply<xcb_translate_coordinates_reply_t> corner(
      xcb_translate_coordinates_reply(conn, corner_cookie, nullptr));
  auto workareas = values_of(conn, workarea_cookie);
  auto desktop = values_of(conn, desktop_cookie);
  reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn, geometry_cookie, nullptr));
  reply<xcb_query_tree_reply_t> tops(xcb_query_tree_reply(conn, tops_cookie, nullptr));
  if (!g || !tops || !c || !corner) errx(1, "0x%08x: gone while it was read", wid);

  std::vector<xcb_window_t> others;
  xcb_window_t* children = xcb_query_tree_children(tops.get());
  for (int i = 0; i < xcb_query_tree_children_length(tops.get()); i++)
    if (children[i] != frame) others.push_back(children[i]);
  std::vector<xcb_window_t> listed;
  for (xcb_window_t id : values_of(conn, listed_cookie))
    if (id != wid) listed.push_back(id);
  auto struts = get_struts(conn, root, others, listed, sw, sh);

  int b = g->border_width;
  area outline{g->x, g->y, g->x + g->width + 2 * b, g->y + g->height + 2 * b};
  b = c->border_width;
  area client{corner->dst_x - b, corner->dst_y - b, corner->dst_x + c->width + b,
              corner->dst_y + c->height + b};
  // only a client that the window manager manages has its decoration around it
  unseen_edges(outline, client, gtk, kind == 1 ? decoration : std::vector<uint32_t>{}, extents);
  area head = head_of(heads, (outline.left + outline.right) / 2, (outline.top + outline.bottom) / 2,
                      sw, sh);
  area work = work_area(head, struts, workareas, desktop.empty() ? 0 : desktop[0], sw, sh);
  return finish(conn, kind, frame, state, extents, work);
}
