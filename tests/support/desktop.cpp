#include "desktop.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "process.h"
#include "tempdir.h"
#include "xserver.h"

namespace support {
Desktop::Desktop(bool windowManager) : server_("1920x1080x24") {
  windows_ = std::make_unique<Windows>(server_.display());
  if (!windowManager) return;
  char home[] = "/tmp/desktop-XXXXXX";
  if (!mkdtemp(home)) throw std::runtime_error("mkdtemp");
  home_ = home;
  wm_ = fork();
  if (wm_ < 0) throw std::runtime_error("fork");
  if (wm_ == 0) {
    quietChild();
    setenv("DISPLAY", server_.display().c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CACHE_HOME");
    unsetenv("SESSION_MANAGER");
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  // openbox names its check window on the root once it has taken the screen over.
  xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
  bool up = waitFor(
      [&] {
        auto reply = xcb_get_property_reply(
            windows_->connection(),
            xcb_get_property(windows_->connection(), 0, root(), check, XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        bool set = reply && xcb_get_property_value_length(reply) == 4;
        free(reply);
        return set;
      },
      std::chrono::seconds(20));
  if (!up) {
    stop();
    throw std::runtime_error("openbox did not start (is the openbox package installed?)");
  }
}

Desktop::~Desktop() { stop(); }

void Desktop::quitWindowManager() {
  stop();
  // openbox's last requests (reparenting its clients back) may still wait in the server's queue.
  bool back = waitFor(
      [&] {
        return std::all_of(opened_.begin(), opened_.end(),
                           [&](xcb_window_t w) { return parent(w) == root() && viewable(w); });
      },
      std::chrono::seconds(5));
  if (!back) throw std::runtime_error("openbox did not hand its clients back to the root window");
}

void Desktop::stop() {
  if (wm_ > 0) {
    ::kill(wm_, SIGTERM);
    int status;
    waitpid(wm_, &status, 0);
    wm_ = -1;
  }
  if (!home_.empty()) {
    removeAll(home_);
    home_.clear();
  }
}

xcb_atom_t Desktop::atom(const char* name) const {
  auto* conn = windows_->connection();
  auto reply = xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  if (!reply) throw std::runtime_error(std::string("InternAtom ") + name);
  xcb_atom_t atom = reply->atom;
  free(reply);
  return atom;
}

Client Desktop::open(const std::string& title, Geometry geometry) {
  auto* conn = windows_->connection();
  xcb_window_t window = windows_->create(root(), geometry);
  auto length = static_cast<uint32_t>(title.size());
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      length, title.data());
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"),
                      atom("UTF8_STRING"), 8, length, title.data());
  Client client{window, window};
  opened_.push_back(window);
  windows_->map(window);
  if (!managed()) return client;
  // A map request sent soon after openbox has named its check window is sometimes lost: the
  // window stays unmapped and unmanaged. Asking again is harmless once openbox manages it.
  auto isFramed = [&] {
    xcb_window_t p = parent(window), top = window;
    while (p && p != root()) top = p, p = parent(p);
    auto list = clientList();
    client.frame = top;
    return p == root() && top != window && viewable(window) &&
           std::find(list.begin(), list.end(), window) != list.end();
  };
  bool framed = waitFor(isFramed, std::chrono::seconds(1));
  for (int tries = 0; !framed && tries < 10; tries++) {
    if (!viewable(window)) windows_->map(window);
    framed = waitFor(isFramed, std::chrono::seconds(1));
  }
  if (!framed) {
    auto list = clientList();
    throw std::runtime_error(
        "openbox did not frame the window " + title + " (" + hexId(window) + "): parent " +
        hexId(parent(window)) + ", frame " + hexId(client.frame) + ", viewable " +
        std::to_string(viewable(window)) + ", " + std::to_string(list.size()) + " clients listed");
  }
  return client;
}

xcb_window_t Desktop::parent(xcb_window_t window) const {
  auto* conn = windows_->connection();
  auto reply = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
  xcb_window_t parent = reply ? reply->parent : 0;
  free(reply);
  return parent;
}

Geometry Desktop::geometry(xcb_window_t window) const {
  auto* conn = windows_->connection();
  auto reply = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
  if (!reply) throw std::runtime_error("GetGeometry " + hexId(window));
  Geometry g{reply->x, reply->y, reply->width, reply->height, reply->border_width};
  free(reply);
  return g;
}

bool Desktop::viewable(xcb_window_t window) const {
  auto* conn = windows_->connection();
  auto reply =
      xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
  bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  free(reply);
  return viewable;
}

std::vector<xcb_window_t> Desktop::clientList() const {
  auto* conn = windows_->connection();
  auto reply = xcb_get_property_reply(
      conn, xcb_get_property(conn, 0, root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096),
      nullptr);
  std::vector<xcb_window_t> list;
  if (reply && reply->format == 32) {
    auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    list.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
  }
  free(reply);
  return list;
}

std::vector<xcb_window_t> Desktop::topLevel() const {
  auto* conn = windows_->connection();
  auto reply = xcb_query_tree_reply(conn, xcb_query_tree(conn, root()), nullptr);
  std::vector<xcb_window_t> children;
  if (reply) {
    auto* ids = xcb_query_tree_children(reply);
    children.assign(ids, ids + xcb_query_tree_children_length(reply));
  }
  free(reply);
  return children;
}

}  // namespace support
