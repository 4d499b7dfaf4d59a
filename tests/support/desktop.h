// A desktop as users have one: a private Xvfb at 1920x1080 and, unless asked for a bare server,
// openbox managing it, which reparents every client window into a frame of its own, keeps
// windows of its own on the root window and lists its clients in _NET_CLIENT_LIST.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

#include "windows.h"
#include "xserver.h"

namespace support {

struct Client {
  xcb_window_t window = 0;  // the client's own window, as the program that made it knows it
  xcb_window_t frame = 0;   // the child of the root that holds it: its frame, or itself bare
};

class Desktop {
 public:
  explicit Desktop(bool windowManager = true);  // returns once openbox manages the screen
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop();  // stops openbox, then the server

  const std::string& display() const { return server_.display(); }
  bool managed() const { return wm_ > 0; }
  xcb_window_t root() const { return windows_->root(); }

  // A top-level window titled `title` (WM_NAME and _NET_WM_NAME), mapped. Under openbox it
  // returns once the window is framed, mapped and in the client list.
  Client open(const std::string& title, Geometry geometry);

  // Stops openbox as a session loses its window manager: it hands its clients back to the root
  // window, mapped, and leaves on the root an empty _NET_CLIENT_LIST and a
  // _NET_SUPPORTING_WM_CHECK that names its check window, now destroyed. Returns once every
  // window open() made is a viewable child of the root again.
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
  void stop();

  XServer server_;
  std::unique_ptr<Windows> windows_;
  std::vector<xcb_window_t> opened_;  // every window open() made
  std::string home_;  // openbox's HOME, so that it reads no configuration of the user's
  pid_t wm_ = -1;
};

}  // namespace support
