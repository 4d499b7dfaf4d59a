// The X connection of quelt and the questions it puts to the server about a single window.
// get_screen and get_windows are not called by the command: they serve tools that walk a screen.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Owns one reply of the library, which is released with free.
struct free_reply {
  void operator()(void* p) const { free(p); }
};
template <class T>
using reply = std::unique_ptr<T, free_reply>;

// Sends what was printed on its way, so that it stands before any message on stderr; if it
// cannot be written, says so on stderr and returns 1, else 0. Every end that reports calls it.
int flush_stdout();

// Connects to the display that DISPLAY names; ends the process if that fails.
void init_xcb(xcb_connection_t** conn);
// Disconnects the handle held in conn, if any.
void kill_xcb(xcb_connection_t** conn);
// The first screen of the connection (owned by the connection); ends the process if it has none.
void get_screen(xcb_connection_t* conn, xcb_screen_t** screen);

// Questions answered 1 for yes and 0 for no; a window the server does not know is a no.
int exists(xcb_connection_t* conn, xcb_window_t window);
int mapped(xcb_connection_t* conn, xcb_window_t window);
int ignore(xcb_connection_t* conn, xcb_window_t window);

// The children of window, bottom first, in a malloc'ed array that the caller frees; returns
// their number. Ends the process if the window does not exist.
int get_windows(xcb_connection_t* conn, xcb_window_t window, xcb_window_t** list);
