// A desktop as users have one: a private Xvfb at 1920x1080 (or 1600x600 split into two RandR
// monitors of 800x600) and, unless asked for a bare server, a window manager managing it:
// openbox by default, which reparents every client window into a frame of its own, keeps windows
// of its own on the root window and lists its clients in _NET_CLIENT_LIST; or i3 or herbstluftwm
// (tiling, EWMH), or twm (stacking, no EWMH: no client list, clients marked by WM_STATE), or
// ratpoison (no frames, one window shown at a time, the others Iconic; no client list), or fvwm3
// or sawfish (stacking, EWMH, and they move maximised windows and ones larger than the screen
// when asked to). Each runs with a private HOME and a configuration written here, so nothing of
// the user's is read.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

#include "windows.h"
#include "xserver.h"

namespace support {

enum class WindowManager {
  none,
  openbox,
  i3,
  herbstluftwm,
  twm,
  ratpoison,
  fvwm3,
  sawfish,
  blackbox,
  fluxbox,
  jwm,
  bspwm,
  icewm,
  xfwm4,
  cwm,
  evilwm,
  wmaker,
  pekwm,
  marco,
  metacity
};

// "none", "openbox", ... and back; windowManagerNamed throws on an unknown name.
const char* windowManagerName(WindowManager wm);
WindowManager windowManagerNamed(const std::string& name);

enum class Dock { none, bottom, left };

struct Client {
  xcb_window_t window = 0;  // the client's own window, as the program that made it knows it
  xcb_window_t frame = 0;   // the child of the root that holds it: its frame, or itself bare
};

class Desktop {
 public:
  explicit Desktop(bool windowManager = true);  // returns once openbox manages the screen
  // Returns once `wm` manages the screen (at once for none). With twoMonitors the screen is
  // 1600x600, split into the RandR monitors left (800x600+0+0) and right (800x600+800+0), set
  // before the window manager starts; Xvfb keeps its own monitor of the whole screen beside them.
  // With panel, the window manager's own panel along the bottom of the screen where it has one
  // (blackbox's and fluxbox's toolbar, jwm's tray, icewm's task bar; for fvwm3 the room on the
  // right that it keeps for its own), else none.
  explicit Desktop(WindowManager wm, bool twoMonitors = false, bool panel = false);
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop();  // stops openbox, then the server

  const std::string& display() const { return server_.display(); }
  bool managed() const { return wm_ > 0; }
  WindowManager windowManager() const { return kind_; }
  int width() const { return width_; }  // of the screen
  int height() const { return height_; }
  xcb_window_t root() const { return windows_->root(); }

  // A top-level window titled `title` (WM_NAME and _NET_WM_NAME), of class "desktop", mapped.
  // Under a window manager it returns once the window is framed, viewable and managed: in the
  // client list, or for twm marked by WM_STATE. A floating window (class "Floating") is one that
  // i3 and herbstluftwm float by a rule of their configuration; the others float every window.
  // A dock is a panel: of type _NET_WM_WINDOW_TYPE_DOCK, with a _NET_WM_STRUT_PARTIAL that
  // reserves its outer height along the bottom of the screen, over its width (or its outer width
  // along the left edge, over its height). bspwm and i3 leave a dock out of their client lists:
  // it returns once bspwm shows it, once i3 marks it with WM_STATE, under the others once they
  // manage it, framed or not (sawfish: and then answers sawfish-client). Unless mapped, it
  // returns the window made but not mapped.
  Client open(const std::string& title, const Geometry& geometry, bool floating = false,
              Dock dock = Dock::none, bool mapped = true);

  // Stops the window manager as a session loses it. openbox hands its clients back to the root
  // window, mapped, and leaves on the root an empty _NET_CLIENT_LIST and a
  // _NET_SUPPORTING_WM_CHECK that names its check window, now destroyed. Returns once every
  // window open() made is a viewable child of the root again (throws if that does not happen).
  void quitWindowManager();

  // What the server says now: a window's parent, its geometry relative to the parent, whether
  // it is viewable, the root's _NET_CLIENT_LIST (empty when there is none).
  xcb_window_t parent(xcb_window_t window) const;
  Geometry geometry(xcb_window_t window) const;
  bool viewable(xcb_window_t window) const;
  std::vector<xcb_window_t> clientList() const;
  std::vector<xcb_window_t> topLevel() const;  // the root's children, bottom first

 private:
  xcb_atom_t atom(const char* name) const;
  void startWindowManager();
  void startBus();
  void noteSawfishFolder();
  void removeSawfishFolder();
  void stop();

  XServer server_;
  std::unique_ptr<Windows> windows_;
  std::vector<xcb_window_t> opened_;  // every window open() made
  std::string home_;  // the window manager's HOME, so that it reads no configuration of the user's
  WindowManager kind_ = WindowManager::none;
  bool panel_ = false;
  int width_ = 1920, height_ = 1080;
  pid_t wm_ = -1;
  pid_t bus_ = -1;  // the session bus started for xfwm4
  // sawfish's socket folder (/tmp/.sawfish-USER, whatever TMPDIR says), and whether the tests
  // made it: it goes at the end of the last of their sawfish desktops, once it is empty.
  std::string sawfishFolder_;
  bool sawfishFolderOurs_ = false;
};

}  // namespace support
