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
#include <vector>

#include "process.h"
#include "tempdir.h"
#include "xserver.h"

namespace support {
namespace {

// What each window manager reads: nothing that waits for the user (no i3 bar or first-run
// wizard, no click to place a twm window), and a rule that floats the windows of class Floating.
const char* const i3Config =
    "# i3 config file (v4)\n"  // without it i3 takes the file for an old one and converts it
    "focus_follows_mouse no\n"
    "for_window [class=\"^Floating$\"] floating enable\n";
// herbstluftwm runs it once it has taken the screen over; the file it leaves says it has run.
// The theme is that of the autostart Debian ships: floating frames 4, 4, 22, 4 around a client.
const char* const herbstluftwmAutostart =
    "#!/bin/sh\n"
    "herbstclient rule class=Floating floating=on\n"
    "herbstclient attr theme.title_height 15\n"
    "herbstclient attr theme.title_when always\n"
    "herbstclient attr theme.title_depth 3\n"
    "herbstclient attr theme.inner_width 1\n"
    "herbstclient attr theme.border_width 3\n"
    "herbstclient attr theme.floating.border_width 4\n"
    "herbstclient attr theme.floating.outer_width 1\n"
    ": >\"$HOME/autostart-done\"\n";
// The fonts are ones Xvfb has built in: without them twm ends at once.
const char* const twmConfig =
    "RandomPlacement\n"
    "UsePPosition \"on\"\n"
    "NoGrabServer\n"
    "TitleFont \"fixed\"\n"
    "ResizeFont \"fixed\"\n"
    "MenuFont \"fixed\"\n"
    "IconFont \"fixed\"\n"
    "IconManagerFont \"fixed\"\n";
// fvwm3 without its default panel, pager and menus; windows go where they ask to be.
const char* const fvwm3Config =
    "Style * UsePPosition, UseUSPosition\n"
    "Style * MinOverlapPlacement\n";

// Runs `argv` (looked up on PATH) with DISPLAY set, its output dropped; true once it has ended
// with status 0 within 10 s.
bool runOn(const std::string& display, std::vector<const char*> argv) {
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    quietChild();
    setenv("DISPLAY", display.c_str(), 1);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = -1;
  bool ended =
      waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10));
  if (!ended) {
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

const char* windowManagerName(WindowManager wm) {
  switch (wm) {
    case WindowManager::none:
      return "none";
    case WindowManager::openbox:
      return "openbox";
    case WindowManager::i3:
      return "i3";
    case WindowManager::herbstluftwm:
      return "herbstluftwm";
    case WindowManager::twm:
      return "twm";
    case WindowManager::ratpoison:
      return "ratpoison";
    case WindowManager::fvwm3:
      return "fvwm3";
    case WindowManager::sawfish:
      return "sawfish";
  }
  return "?";
}

WindowManager windowManagerNamed(const std::string& name) {
  for (auto wm : {WindowManager::none, WindowManager::openbox, WindowManager::i3,
                  WindowManager::herbstluftwm, WindowManager::twm, WindowManager::ratpoison,
                  WindowManager::fvwm3, WindowManager::sawfish}) {
    if (name == windowManagerName(wm)) return wm;
  }
  throw std::runtime_error("unknown window manager " + name);
}

Desktop::Desktop(bool windowManager)
    : Desktop(windowManager ? WindowManager::openbox : WindowManager::none) {}

Desktop::Desktop(WindowManager wm, bool twoMonitors)
    : server_(twoMonitors ? "1600x600x24" : "1920x1080x24"), kind_(wm) {
  if (twoMonitors) width_ = 1600, height_ = 600;
  windows_ = std::make_unique<Windows>(server_.display());
  if (twoMonitors) {
    for (const char* monitor : {"left", "right"}) {
      const char* place = monitor[0] == 'l' ? "800/211x600/158+0+0" : "800/211x600/158+800+0";
      if (!runOn(server_.display(), {"xrandr", "--setmonitor", monitor, place, "none"}))
        throw std::runtime_error("xrandr --setmonitor failed (is x11-xserver-utils installed?)");
    }
  }
  if (wm != WindowManager::none) startWindowManager();
}

void Desktop::startWindowManager() {
  // Under TMPDIR like every fixture, so that a check that removes its temporary folder takes this
  // along too, also after a test that was killed.
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/desktop-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
  home_ = pattern;
  std::vector<const char*> argv;
  std::string config;
  switch (kind_) {
    case WindowManager::openbox:
      argv = {"openbox", "--sm-disable"};
      break;
    case WindowManager::i3:
      config = home_ + "/i3config";
      writeFile(config, i3Config);
      argv = {"i3", "-c", config.c_str()};
      break;
    case WindowManager::herbstluftwm:
      config = home_ + "/autostart";
      writeFile(config, herbstluftwmAutostart, 0755);
      argv = {"herbstluftwm", "--autostart", config.c_str()};
      break;
    case WindowManager::twm:
      config = home_ + "/.twmrc";
      writeFile(config, twmConfig);
      argv = {"twm", "-f", config.c_str()};
      break;
    case WindowManager::ratpoison:
      argv = {"ratpoison"};  // with no ~/.ratpoisonrc in its HOME it reads none
      break;
    case WindowManager::fvwm3:
      config = home_ + "/config";
      writeFile(config, fvwm3Config);
      argv = {"fvwm3", "-f", config.c_str()};
      break;
    case WindowManager::sawfish:
      argv = {"sawfish"};
      break;
    case WindowManager::none:
      return;
  }
  argv.push_back(nullptr);
  wm_ = fork();
  if (wm_ < 0) throw std::runtime_error("fork");
  if (wm_ == 0) {
    quietChild();
    setenv("DISPLAY", server_.display().c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);  // i3's socket, removed with the HOME
    setenv("LC_ALL", "C", 1);                     // twm's font sets then need only the fonts above
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CACHE_HOME", "SESSION_MANAGER", "I3SOCK"})
      unsetenv(name);
    execvp(argv[0], const_cast<char**>(argv.data()));
    _exit(127);
  }
  // Each one's own sign that it has taken the screen over: the EWMH ones name their check window
  // on the root; herbstluftwm has then run its autostart; twm and ratpoison, with no client
  // list, have selected SubstructureRedirect on the root.
  auto* conn = windows_->connection();
  xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
  bool up = waitFor(
      [&] {
        if (kind_ == WindowManager::twm || kind_ == WindowManager::ratpoison) {
          auto reply = xcb_get_window_attributes_reply(
              conn, xcb_get_window_attributes(conn, root()), nullptr);
          bool redirected =
              reply && (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
          free(reply);
          return redirected;
        }
        auto reply = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, root(), check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        bool set = reply && xcb_get_property_value_length(reply) == 4;
        free(reply);
        return set && (kind_ != WindowManager::herbstluftwm || exists(home_ + "/autostart-done"));
      },
      std::chrono::seconds(20));
  if (!up) {
    stop();
    throw std::runtime_error(std::string(windowManagerName(kind_)) + " did not start (is the " +
                             windowManagerName(kind_) + " package installed?)");
  }
}

Desktop::~Desktop() { stop(); }

void Desktop::quitWindowManager() {
  stop();
  // Its last requests (reparenting its clients back) may still wait in the server's queue.
  bool back = waitFor(
      [&] {
        return std::all_of(opened_.begin(), opened_.end(),
                           [&](xcb_window_t w) { return parent(w) == root() && viewable(w); });
      },
      std::chrono::seconds(5));
  if (!back)
    throw std::runtime_error(std::string(windowManagerName(kind_)) +
                             " did not hand its clients back to the root window");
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

xcb_atom_t Desktop::atom(const char* name) const { return windows_->atom(name); }

Client Desktop::open(const std::string& title, const Geometry& geometry, bool floating, bool dock) {
  auto* conn = windows_->connection();
  xcb_window_t window = windows_->create(root(), geometry);
  auto length = static_cast<uint32_t>(title.size());
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      length, title.data());
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"),
                      atom("UTF8_STRING"), 8, length, title.data());
  // WM_CLASS: instance and class, each ended by a NUL.
  std::string wmClass = floating ? std::string("floating\0Floating", 17) + '\0'
                                 : std::string("desktop\0Desktop", 15) + '\0';
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(wmClass.size()), wmClass.data());
  if (dock) {
    xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &type);
    // left, right, top, bottom, then where each begins and ends along its edge
    auto left = static_cast<uint32_t>(geometry.x);
    uint32_t outerWidth = geometry.width + 2U * geometry.border;
    uint32_t outerHeight = geometry.height + 2U * geometry.border;
    uint32_t strut[12] = {0, 0, 0, outerHeight, 0, 0, 0, 0, 0, 0, left, left + outerWidth - 1};
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    // WM_NORMAL_HINTS with USPosition and PPosition: the window manager leaves it where it is.
    uint32_t hints[18] = {1 | 4, left, static_cast<uint32_t>(geometry.y)};
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  }
  Client client{window, window};
  opened_.push_back(window);
  windows_->map(window);
  if (!managed()) return client;
  // A map request sent soon after the window manager has taken the screen over is sometimes
  // lost (openbox): the window stays unmapped and unmanaged. Asking again is harmless once it
  // manages the window.
  xcb_atom_t wmState = atom("WM_STATE");
  auto isManaged = [&] {
    if (kind_ != WindowManager::twm && kind_ != WindowManager::ratpoison) {
      auto list = clientList();
      return std::find(list.begin(), list.end(), window) != list.end();
    }
    auto reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, wmState, wmState, 0, 2), nullptr);
    bool normal = reply && xcb_get_property_value_length(reply) >= 4 &&
                  *static_cast<uint32_t*>(xcb_get_property_value(reply)) == 1;
    free(reply);
    return normal;
  };
  auto isFramed = [&] {
    xcb_window_t p = parent(window), top = window;
    while (p && p != root()) top = p, p = parent(p);
    client.frame = top;
    // ratpoison puts no frame around a window
    bool framed = top != window || kind_ == WindowManager::ratpoison;
    return p == root() && framed && viewable(window) && isManaged();
  };
  bool framed = waitFor(isFramed, std::chrono::seconds(1));
  for (int tries = 0; !framed && tries < 10; tries++) {
    if (!viewable(window)) windows_->map(window);
    framed = waitFor(isFramed, std::chrono::seconds(1));
  }
  if (!framed) {
    auto list = clientList();
    throw std::runtime_error(std::string(windowManagerName(kind_)) + " did not frame the window " +
                             title + " (" + hexId(window) + "): parent " + hexId(parent(window)) +
                             ", frame " + hexId(client.frame) + ", viewable " +
                             std::to_string(viewable(window)) + ", " + std::to_string(list.size()) +
                             " clients listed");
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
