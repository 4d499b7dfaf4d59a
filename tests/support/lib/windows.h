// Windows made to order on an X server, through a client of the test's own.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace support {

struct Geometry {
  int16_t x = 0;  // outer upper-left corner, relative to the parent
  int16_t y = 0;
  uint16_t width = 1;  // inside size, border excluded
  uint16_t height = 1;
  uint16_t border = 0;
};

// A client of `display`. Its windows live as long as it does: the server destroys them when
// it disconnects. Every call waits for the server's answer, so what it did is in effect when
// the next program asks.
class Windows {
 public:
  explicit Windows(const std::string& display);
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;
  ~Windows();

  xcb_connection_t* connection() const { return conn_; }
  xcb_window_t root() const { return root_; }

  // An unmapped InputOutput window.
  xcb_window_t create(xcb_window_t parent, Geometry geometry, bool overrideRedirect = false);
  void map(xcb_window_t window);
  void raise(xcb_window_t window);  // to the top of its siblings
  // Makes `bytes`, as a property of type `type` (STRING, COMPOUND_TEXT ...) and format 8 (or
  // 16, 32: its units), the window's only name: WM_NAME becomes that and _NET_WM_NAME is deleted.
  void name(xcb_window_t window, const std::string& type, const std::string& bytes,
            uint8_t format = 8);
  void destroy(xcb_window_t window);
  xcb_atom_t atom(const char* name) const;  // interned, made if the server has none yet

 private:
  void check(xcb_void_cookie_t cookie, const char* what);

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
};

// The server grabbed by the client of `windows` while the guard lives, or until release(): it
// serves no other client meanwhile. The grab and its end are in effect when the constructor and
// release() return.
class ServerGrab {
 public:
  explicit ServerGrab(const Windows& windows);
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;
  ~ServerGrab() { release(); }

  void release();

 private:
  xcb_connection_t* conn_;
  bool held_ = true;
};

// "0x" and eight hexadecimal digits, as X tools write window ids.
std::string hexId(uint32_t id);

}  // namespace support
