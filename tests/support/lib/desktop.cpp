#include "desktop.h"

#include <pwd.h>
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

#include "emulation.h"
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
// With a panel of its own: the 120 columns on the right that its default configuration keeps
// for its button bar and pager. It publishes them in _NET_WORKAREA only once it names two
// desktops or more, as that configuration does.
const char* const fvwm3Panel =
    "DesktopName 0 Main\n"
    "DesktopName 1 Desk1\n"
    "EwmhBaseStruts 0 120 0 0\n";
// bspwm runs it once it has taken the screen over, as herbstluftwm its autostart.
const char* const bspwmConfig =
    "#!/bin/sh\n"
    "bspc monitor -d one\n"
    "bspc config border_width 2\n"
    "bspc rule -a Floating state=floating\n"
    ": >\"$HOME/autostart-done\"\n";
// The toolbar of each, along the bottom of the screen, where it is asked for.
const char* const blackboxConfig =
    "session.screen0.toolbar.onTop: True\n"
    "session.screen0.toolbar.placement: BottomCenter\n";
const char* const blackboxNoPanel = "session.screen0.toolbar.enabled: False\n";
const char* const fluxboxConfig =
    "session.screen0.toolbar.visible: true\n"
    "session.screen0.toolbar.placement: BottomCenter\n"
    "session.screen0.toolbar.widthPercent: 100\n"
    "session.screen0.toolbar.autoHide: false\n"
    "session.screen0.slit.autoHide: false\n";
const char* const fluxboxNoPanel = "session.screen0.toolbar.visible: false\n";
std::string jwmConfig(bool panel) {
  return std::string("<?xml version=\"1.0\"?>\n<JWM>\n  <FocusModel>click</FocusModel>\n") +
         (panel ? "  <Tray x=\"0\" y=\"-1\" height=\"25\" autohide=\"off\"><TaskList/></Tray>\n"
                : "") +
         "</JWM>\n";
}
std::string icewmConfig(bool panel) {
  return std::string("TaskBarAtTop=0\nTaskBarAutoHide=0\nTaskBarShowClock=0\nShowTaskBar=") +
         (panel ? "1" : "0") + "\n";
}
// cwm reads its configuration or, without one, what it was built with.
const char* const cwmConfig = "# none\n";

// Each window manager: its name, whether it puts each client into a frame of its own (cwm and
// bspwm draw a border on the client itself), and whether it lists its clients in
// _NET_CLIENT_LIST (else it marks them with WM_STATE: pekwm keeps no list).
struct Kind {
  WindowManager wm;
  const char* name;
  bool frames;
  bool lists;
};
const Kind kinds[] = {
    {WindowManager::none, "none", false, false},
    {WindowManager::openbox, "openbox", true, true},
    {WindowManager::i3, "i3", true, true},
    {WindowManager::herbstluftwm, "herbstluftwm", true, true},
    {WindowManager::twm, "twm", true, false},
    {WindowManager::ratpoison, "ratpoison", false, false},
    {WindowManager::fvwm3, "fvwm3", true, true},
    {WindowManager::sawfish, "sawfish", true, true},
    {WindowManager::blackbox, "blackbox", true, true},
    {WindowManager::fluxbox, "fluxbox", true, true},
    {WindowManager::jwm, "jwm", true, true},
    {WindowManager::bspwm, "bspwm", false, true},
    {WindowManager::icewm, "icewm", true, true},
    {WindowManager::xfwm4, "xfwm4", true, true},
    {WindowManager::cwm, "cwm", false, true},
    {WindowManager::evilwm, "evilwm", true, true},
    {WindowManager::wmaker, "wmaker", true, true},
    {WindowManager::pekwm, "pekwm", true, false},
    {WindowManager::marco, "marco", true, true},
    {WindowManager::metacity, "metacity", true, true},
};
const Kind& kindOf(WindowManager wm) {
  for (const auto& k : kinds)
    if (k.wm == wm) return k;
  return kinds[0];
}

// Runs `argv` (looked up on PATH) with DISPLAY set, its output dropped; true once it has ended
// with status 0 within `limit`.
bool runOn(const std::string& display, std::vector<const char*> argv,
           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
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
  bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!ended) {
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

const char* windowManagerName(WindowManager wm) { return kindOf(wm).name; }

WindowManager windowManagerNamed(const std::string& name) {
  for (const auto& k : kinds)
    if (name == k.name) return k.wm;
  throw std::runtime_error("unknown window manager " + name);
}

Desktop::Desktop(bool windowManager)
    : Desktop(windowManager ? WindowManager::openbox : WindowManager::none) {}

Desktop::Desktop(WindowManager wm, bool twoMonitors, bool panel)
    : server_(twoMonitors ? "1600x600x24" : "1920x1080x24"), kind_(wm), panel_(panel) {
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

// The address of the session bus at PATH. D-Bus takes a byte of a path other than
// [-0-9A-Za-z_/.\*] only as %XX: a TMPDIR with a blank or a non-ASCII letter is no address as it
// stands, and the bus would never start.
static std::string busAddress(const std::string& path) {
  std::string address = "unix:path=";
  for (char byte : path) {
    auto c = static_cast<unsigned char>(byte);
    bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 (c != 0 && strchr("-_/.\\*", c) != nullptr);
    if (plain) {
      address += static_cast<char>(c);
    } else {
      static const char digits[] = "0123456789ABCDEF";
      address += '%';
      address += digits[c >> 4];
      address += digits[c & 15];
    }
  }
  return address;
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
      writeFile(config, std::string(fvwm3Config) + (panel_ ? fvwm3Panel : ""));
      // fvwm3 -f FILE reads FILE split at its blanks (a TMPDIR with one); a quoted Read does not
      config = "Read \"" + config + "\"";
      argv = {"fvwm3", "-c", config.c_str()};
      break;
    case WindowManager::sawfish:
      argv = {"sawfish"};
      noteSawfishFolder();
      break;
    case WindowManager::blackbox:
      config = home_ + "/blackboxrc";
      writeFile(config, std::string(blackboxConfig) + (panel_ ? "" : blackboxNoPanel));
      argv = {"blackbox", "-rc", config.c_str()};
      break;
    case WindowManager::fluxbox:
      config = home_ + "/init";
      writeFile(config, std::string(fluxboxConfig) + (panel_ ? "" : fluxboxNoPanel));
      argv = {"fluxbox", "-rc", config.c_str()};
      break;
    case WindowManager::jwm:
      config = home_ + "/jwmrc";
      writeFile(config, jwmConfig(panel_));
      argv = {"jwm", "-f", config.c_str()};
      break;
    case WindowManager::bspwm:
      config = home_ + "/bspwmrc";
      writeFile(config, bspwmConfig, 0755);
      argv = {"bspwm", "-c", config.c_str()};
      break;
    case WindowManager::icewm:
      config = home_ + "/preferences";
      writeFile(config, icewmConfig(panel_));
      argv = {"icewm", "--config", config.c_str()};
      break;
    case WindowManager::xfwm4:
      startBus();  // it reads its settings from xfconfd, which it asks for on the session bus
      argv = {"xfwm4", "--compositor=off", "--sm-client-disable"};
      break;
    case WindowManager::cwm:
      config = home_ + "/cwmrc";
      writeFile(config, cwmConfig);
      argv = {"cwm", "-c", config.c_str()};
      break;
    case WindowManager::evilwm:
      argv = {"evilwm", "-fn", "fixed"};  // it reads ~/.evilwmrc, which its HOME does not have
      break;
    case WindowManager::wmaker:
      argv = {"wmaker", "--no-dock", "--no-clip", "--no-autolaunch", "--dont-restore"};
      break;
    case WindowManager::pekwm:
      argv = {"pekwm"};  // it copies the system's configuration into its HOME
      break;
    case WindowManager::marco:
      argv = {"marco", "--no-composite", "--sm-disable"};
      break;
    case WindowManager::metacity:
      argv = {"metacity", "--no-composite", "--sm-disable"};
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
    setenv("BSPWM_SOCKET", (home_ + "/bspwm-socket").c_str(), 1);
    setenv("WMAKER_USER_ROOT", (home_ + "/GNUstep").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);  // marco's and metacity's settings: their defaults
    setenv("NO_AT_BRIDGE", "1", 1);            // no accessibility bus started for GTK's ones
    if (bus_ > 0)
      setenv("DBUS_SESSION_BUS_ADDRESS", busAddress(home_ + "/bus").c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CACHE_HOME", "SESSION_MANAGER", "I3SOCK"})
      unsetenv(name);
    execvp(argv[0], const_cast<char**>(argv.data()));
    _exit(127);
  }
  // Each one's own sign that it has taken the screen over: the EWMH ones name their check window
  // on the root; herbstluftwm and bspwm have then run their configuration; twm and ratpoison,
  // with no client list, have selected SubstructureRedirect on the root.
  auto* conn = windows_->connection();
  xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
  bool up = waitFor(
      [&] {
        if (!kindOf(kind_).lists) {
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
        bool script = kind_ == WindowManager::herbstluftwm || kind_ == WindowManager::bspwm;
        return set && (!script || exists(home_ + "/autostart-done"));
      },
      std::chrono::seconds(20));
  if (!up) {
    stop();
    throw std::runtime_error(std::string(windowManagerName(kind_)) + " did not start (is the " +
                             windowManagerName(kind_) + " package installed?)");
  }
}

// A session bus of its own, ended with the desktop however that dies; xfconfd, which the bus
// starts, ends once the bus is gone.
void Desktop::startBus() {
  std::string address = "--address=" + busAddress(home_ + "/bus");
  bus_ = fork();
  if (bus_ < 0) throw std::runtime_error("fork");
  if (bus_ == 0) {
    quietChild();
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", address.c_str(), nullptr);
    _exit(127);
  }
  if (!waitFor([&] { return exists(home_ + "/bus"); }, std::chrono::seconds(10)))
    throw std::runtime_error("dbus-daemon did not start (is the dbus-daemon package installed?)");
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

// sawfish keeps its socket in /tmp/.sawfish-USER (USER as the password database names this
// user), which it makes when it is missing and leaves behind, empty, once its socket is gone.
// A desktop that finds it missing notes in TMPDIR that the tests made it, so that whichever of
// their sawfish desktops ends last (two tests may overlap) removes it; the user's own sawfish
// keeps its socket in it, and rmdir takes only an empty folder.
static std::string sawfishMark() {
  const char* base = getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/.sawfish-folder-made-by-the-tests";
}

void Desktop::noteSawfishFolder() {
  passwd entry{};
  passwd* user = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &user) != 0 || !user) return;
  sawfishFolder_ = std::string("/tmp/.sawfish-") + user->pw_name;
  if (!exists(sawfishFolder_)) {
    sawfishFolderOurs_ = true;
    writeFile(sawfishMark(), "");
  }
}

void Desktop::removeSawfishFolder() {
  if (sawfishFolder_.empty()) return;
  const std::string mark = sawfishMark();
  if ((sawfishFolderOurs_ || exists(mark)) && ::rmdir(sawfishFolder_.c_str()) == 0)
    ::unlink(mark.c_str());
  sawfishFolder_.clear();
}

void Desktop::stop() {
  if (wm_ > 0) {
    ::kill(wm_, SIGTERM);
    int status;
    waitpid(wm_, &status, 0);
    wm_ = -1;
  }
  removeSawfishFolder();
  if (bus_ > 0) {
    ::kill(bus_, SIGTERM);
    int status;
    waitpid(bus_, &status, 0);
    bus_ = -1;
  }
  if (!home_.empty()) {
    removeAll(home_);
    home_.clear();
  }
}

xcb_atom_t Desktop::atom(const char* name) const { return windows_->atom(name); }

Client Desktop::open(const std::string& title, const Geometry& geometry, bool floating, Dock dock,
                     bool mapped) {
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
  if (dock != Dock::none) {
    xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &type);
    // left, right, top, bottom, then where each begins and ends along its edge
    auto x = static_cast<uint32_t>(geometry.x), y = static_cast<uint32_t>(geometry.y);
    uint32_t outerWidth = geometry.width + 2U * geometry.border;
    uint32_t outerHeight = geometry.height + 2U * geometry.border;
    uint32_t strut[12] = {0, 0, 0, outerHeight, 0, 0, 0, 0, 0, 0, x, x + outerWidth - 1};
    if (dock == Dock::left)
      strut[0] = outerWidth, strut[3] = 0, strut[4] = y, strut[5] = y + outerHeight - 1,
      strut[10] = strut[11] = 0;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    // WM_NORMAL_HINTS with USPosition and PPosition: the window manager leaves it where it is.
    uint32_t hints[18] = {1 | 4, x, y};
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  }
  Client client{window, window};
  if (!mapped) return client;
  opened_.push_back(window);
  windows_->map(window);
  if (!managed()) return client;
  // A map request sent soon after the window manager has taken the screen over is sometimes
  // lost (openbox): the window stays unmapped and unmanaged. Asking again is harmless once it
  // manages the window.
  xcb_atom_t wmState = atom("WM_STATE");
  const Kind& kind = kindOf(kind_);
  auto isManaged = [&] {
    // bspwm shows a dock but does not manage it; i3 frames one but does not list it
    if (dock != Dock::none && kind_ == WindowManager::bspwm) return true;
    if (kind.lists && (dock == Dock::none || kind_ != WindowManager::i3)) {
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
    // ratpoison and bspwm put no frame around a window, and many none around a dock
    bool framed = top != window || !kind.frames || dock != Dock::none;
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
  if (dock == Dock::left) {
    // Said the older way too, once shown, as panels do: blackbox and fluxbox read only that (and
    // blackbox moves a window that has it when mapped out of the room it reserves).
    uint32_t strut[4] = {geometry.width + 2U * geometry.border, 0, 0, 0};
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STRUT"),
                        XCB_ATOM_CARDINAL, 32, 4, strut);
    xcb_atom_t workarea = atom("_NET_WORKAREA");
    waitFor(
        [&] {
          auto reply = xcb_get_property_reply(
              conn, xcb_get_property(conn, 0, root(), workarea, XCB_ATOM_CARDINAL, 0, 1), nullptr);
          bool counted = !reply || xcb_get_property_value_length(reply) < 4 ||
                         *static_cast<uint32_t*>(xcb_get_property_value(reply)) >= strut[0];
          free(reply);
          return counted;
        },
        std::chrono::seconds(1));
  }
  // sawfish frames and lists a window before its Lisp has done with it, and meanwhile leaves the
  // window's move requests waiting: under qemu-user some 25 to 35 s for the first window. It
  // answers sawfish-client from the same queue, so the answer comes once it has done.
  if (kind_ == WindowManager::sawfish &&
      !runOn(server_.display(), {"sawfish-client", "-e", "t"}, scaled(std::chrono::seconds(30))))
    throw std::runtime_error("sawfish did not answer sawfish-client once it had framed " + title);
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
