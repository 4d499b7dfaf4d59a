// quelt-windows: the user's windows, for quelt's shell completions, one a line as "0x%x", or
// with -t as "0x%x", a tab and the window's title as the terminal may show it (title.h).
//
// The user's windows are the window manager's client list (_NET_CLIENT_LIST) while one runs that
// names itself (_NET_SUPPORTING_WM_CHECK on the root and on the check window it names). Else,
// while a window manager runs (a client has SubstructureRedirect on the root), the windows it
// marks as its clients: those that carry WM_STATE, Normal or Iconic, each the nearest in a child
// of the root that is not override-redirect. Else, with no window manager, each viewable child
// of the root that is not override-redirect, or the nearest window in it that carries WM_STATE.
//
// Every request of a kind is sent before the first reply is awaited, so that a listing costs a
// few round trips whatever the number of windows. A window that is gone by the time its reply
// comes is left out, or listed without a title.
#include <err.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "replies.h"
#include "title.h"

namespace {

enum atom_index {
  net_supporting_wm_check,
  net_client_list,
  wm_state,
  net_wm_name,
  utf8_string,
  compound_text,
  atom_count
};
const char* const atom_names[atom_count] = {"_NET_SUPPORTING_WM_CHECK",
                                            "_NET_CLIENT_LIST",
                                            "WM_STATE",
                                            "_NET_WM_NAME",
                                            "UTF8_STRING",
                                            "COMPOUND_TEXT"};

// ICCCM's WM_STATE states of a window that the window manager manages.
enum { normal_state = 1, iconic_state = 3 };

// A title is read up to this many 32-bit units (4 KiB): more no completion menu shows.
constexpr uint32_t title_units = 1024;

xcb_atom_t atoms[atom_count];

xcb_get_property_cookie_t get_property(xcb_connection_t* conn, xcb_window_t window,
                                       xcb_atom_t property, xcb_atom_t type, uint32_t units) {
  return xcb_get_property(conn, 0, window, property, type, 0, units);
}

// The client list of a window manager that runs, in `list`; false when there is none.
bool get_client_list(xcb_connection_t* conn, xcb_window_t root, std::vector<xcb_window_t>* list) {
  if (!atoms[net_supporting_wm_check] || !atoms[net_client_list]) return false;
  // Of type WINDOW, as window managers set them; any other of format 32 is read as well.
  auto any = XCB_GET_PROPERTY_TYPE_ANY;
  auto check_cookie = get_property(conn, root, atoms[net_supporting_wm_check], any, 1);
  auto list_cookie = get_property(conn, root, atoms[net_client_list], any, 65536);
  bool listed = false;
  auto check = values_of(conn, check_cookie);
  *list = values_of(conn, list_cookie, &listed);
  // A window manager that has quit leaves its list and the name of its check window behind.
  if (!listed || check.empty()) return false;
  auto self = values_of(conn, get_property(conn, check[0], atoms[net_supporting_wm_check], any, 1));
  return !self.empty() && self[0] == check[0];
}

// A child of the root and what the walk down from it has found.
struct branch {
  xcb_window_t top = 0;
  bool listable = false;  // it exists and is not override-redirect
  bool viewable = false;
  xcb_window_t client = 0;  // the nearest window in it that carries WM_STATE
  uint32_t state = 0;       // that window's state
};

// The clients found the ICCCM way among the children of the root, as the comment at the top
// says. The walk goes down a level of the tree at a time, each level one round: WM_STATE and
// the children of every window in it whose child of the root has no WM_STATE window yet.
std::vector<xcb_window_t> find_clients(xcb_connection_t* conn, xcb_window_t root, bool managed) {
  std::vector<branch> branches;
  struct at {
    xcb_window_t window = 0;
    size_t branch = 0;  // the child of the root it lies in
  };
  std::vector<at> level;
  {
    reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr));
    if (!tree) return {};
    xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); i++) {
      branches.push_back({children[i]});
      level.push_back({children[i], branches.size() - 1});
    }
  }
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  attributes.reserve(branches.size());
  for (const auto& b : branches) attributes.push_back(xcb_get_window_attributes(conn, b.top));
  for (size_t depth = 0; !level.empty(); depth++) {
    std::vector<xcb_get_property_cookie_t> states;
    std::vector<xcb_query_tree_cookie_t> trees;
    states.reserve(level.size());
    trees.reserve(level.size());
    for (const auto& w : level) {
      states.push_back(atoms[wm_state]
                           ? get_property(conn, w.window, atoms[wm_state], atoms[wm_state], 1)
                           : xcb_get_property_cookie_t{0});
      trees.push_back(xcb_query_tree(conn, w.window));
    }
    if (depth == 0) {
      for (size_t i = 0; i < branches.size(); i++) {
        reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(conn, attributes[i], nullptr));
        branches[i].listable = a && !a->override_redirect;
        branches[i].viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      }
    }
    std::vector<at> deeper;
    for (size_t i = 0; i < level.size(); i++) {
      branch& b = branches[level[i].branch];
      auto state = values_of(conn, states[i]);  // none where WM_STATE was not asked for
      if (!b.client && !state.empty()) b.client = level[i].window, b.state = state[0];
      reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, trees[i], nullptr));
      if (!tree || !b.listable || (!managed && !b.viewable)) continue;
      xcb_window_t* children = xcb_query_tree_children(tree.get());
      for (int k = 0; k < xcb_query_tree_children_length(tree.get()); k++)
        deeper.push_back({children[k], level[i].branch});
    }
    // a child of the root whose client was found at this level needs no deeper look
    std::erase_if(deeper, [&](const at& w) { return branches[w.branch].client != 0; });
    level = std::move(deeper);
  }
  std::vector<xcb_window_t> clients;
  for (const auto& b : branches) {
    if (!b.listable) continue;
    if (managed && b.client && (b.state == normal_state || b.state == iconic_state))
      clients.push_back(b.client);
    else if (!managed && b.viewable)
      clients.push_back(b.client ? b.client : b.top);
  }
  return clients;
}

// Whether a window manager runs: it alone may redirect the root's children.
bool window_manager_runs(xcb_connection_t* conn, xcb_window_t root) {
  reply<xcb_get_window_attributes_reply_t> a(
      xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, root), nullptr));
  return a && (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

// The title of the window whose name properties these replies hold: _NET_WM_NAME, as window
// managers read it, else WM_NAME in its own encoding; "" where neither can be read.
std::string title_of(xcb_get_property_reply_t* net_name, xcb_get_property_reply_t* name) {
  auto text = [](xcb_get_property_reply_t* r) {
    return std::string_view(static_cast<const char*>(xcb_get_property_value(r)),
                            static_cast<size_t>(xcb_get_property_value_length(r)));
  };
  if (net_name && net_name->format == 8 && net_name->type == atoms[utf8_string] &&
      net_name->value_len)
    return shown_title(text(net_name), title_encoding::utf8);
  if (!name || name->format != 8 || !name->type) return "";
  if (name->type == XCB_ATOM_STRING) return shown_title(text(name), title_encoding::latin1);
  if (name->type == atoms[utf8_string]) return shown_title(text(name), title_encoding::utf8);
  if (name->type == atoms[compound_text])
    return shown_title(text(name), title_encoding::compound_text);
  return "";
}

void print_titles(xcb_connection_t* conn, const std::vector<xcb_window_t>& windows) {
  std::vector<xcb_get_property_cookie_t> net_names, names;
  net_names.reserve(windows.size());
  names.reserve(windows.size());
  for (xcb_window_t w : windows) {
    net_names.push_back(
        atoms[net_wm_name] && atoms[utf8_string]
            ? get_property(conn, w, atoms[net_wm_name], atoms[utf8_string], title_units)
            : xcb_get_property_cookie_t{0});
    names.push_back(
        get_property(conn, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, title_units));
  }
  for (size_t i = 0; i < windows.size(); i++) {
    reply<xcb_get_property_reply_t> net_name(
        net_names[i].sequence ? xcb_get_property_reply(conn, net_names[i], nullptr) : nullptr);
    reply<xcb_get_property_reply_t> name(xcb_get_property_reply(conn, names[i], nullptr));
    printf("0x%x\t%s\n", windows[i], title_of(net_name.get(), name.get()).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool titles = argc == 2 && strcmp(argv[1], "-t") == 0;
  if (argc > 2 || (argc == 2 && !titles)) {
    fprintf(stderr, "usage: %s [-t]\n", argv[0]);
    return 1;
  }
  setlocale(LC_ALL, "");
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(conn)) errx(1, "unable connect to the X server");
  xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(conn));
  if (!roots.rem) errx(1, "unable to retrieve screen informations");
  xcb_window_t root = roots.data->root;

  intern_atoms(conn, atom_names, atoms, atom_count);
  std::vector<xcb_window_t> windows;
  if (!get_client_list(conn, root, &windows))
    windows = find_clients(conn, root, window_manager_runs(conn, root));
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  if (titles) {
    print_titles(conn, windows);
  } else {
    for (xcb_window_t w : windows) printf("0x%x\n", w);
  }
  xcb_disconnect(conn);
  if (fflush(stdout) == EOF || ferror(stdout)) err(1, "stdout");
  return 0;
}
