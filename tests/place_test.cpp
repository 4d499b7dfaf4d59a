// quelt-place, the centring example's helper (libexec/quelt-place.cpp), on bare private
// servers with windows, states, struts, work areas and heads made here: its one line for each.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "process.h"
#include "windows.h"
#include "xserver.h"

using support::Geometry;
using support::hexId;
using support::Windows;

namespace {

// The path comes from the build as a macro and is passed to the process runner as it is; the usage
// text expected in RefusesWhatIsNoWindowId contains the same string, so the helper has to name
// itself by the path it was started with.
const std::string placePath = QUELT_PLACE_PATH;

// One run of the helper. The defaulted comparison takes all three fields together, so a right line
// on stdout still fails a test if something was also written to stderr or the exit status differs.
// The stream operator lets gtest print both sides of a mismatch in readable form.
struct Outcome {
  std::string out;
  std::string err;
  int status = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "{out \"" << o.out << "\", err \"" << o.err << "\", status " << o.status << "}";
  }
};

// Runs the helper as a process of its own, with the display handed over in DISPLAY, so it sees
// only what the server already holds. A run that times out gets status -1, which none of the
// expected outcomes has, and so fails the comparison instead of passing for an ordinary error.
Outcome place(const std::string& display, const std::vector<std::string>& args) {
  auto r = support::run(support::command(placePath, args, {"DISPLAY=" + display}));
  return {r.out, r.err, r.timedOut ? -1 : r.exitCode};
}

// The fields of the line from the first'th on (counted from 0), `count` of them (all by default),
// as one string ending in a newline; the line as it is where it has fewer.
std::string fields(const std::string& line, size_t first, size_t count = 99) {
  std::vector<std::string> all;
  // Each single space or newline ends a field, so two spaces in a row make an empty field that is
  // counted too, and a line with doubled spaces fails the count below. The final newline ends the
  // last field without adding another one.
  for (size_t at = 0; at < line.size();) {
    size_t end = line.find_first_of(" \n", at);
    if (end == std::string::npos) end = line.size();
    all.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  // A full line has 24 fields: 14 for the kind, the frame, four states, four borders and four
  // numbers of the work area, then 10 for the window, override-redirect, four numbers of the head
  // and four of the frame. Anything else goes back whole, so that a failed comparison shows what
  // was really printed. The count is tested first, which keeps back() from being called on an
  // empty line.
  if (all.size() != 24 || line.back() != '\n') return line;
  std::string out;
  // The bound on all.size() lets the default count of 99 mean the rest of the line; with first 14
  // the loop takes the fields 14 to 23.
  for (size_t i = first; i < all.size() && i < first + count; i++)
    out += (out.empty() ? "" : " ") + all[i];
  return out + "\n";
}
// The line's first 14 fields (what the window is, its states, its invisible borders and its work
// area); the others are read by `after`.
Outcome place(const std::string& display, xcb_window_t window) {
  Outcome o = place(display, {hexId(window)});
  // When the helper fails, its empty output passes through fields unchanged, so error outcomes can
  // be compared through this overload as well.
  o.out = fields(o.out, 0, 14);
  return o;
}
// The line's fields after its first 14: the window read, override-redirect, the head and the
// frame at rest.
Outcome after(const std::string& display, const std::string& id) {
  // The id is a string here, so the braces make a list of one argument and the call goes to the
  // overload that runs the helper, not to the one that cuts the line to 14 fields.
  Outcome o = place(display, {id});
  o.out = fields(o.out, 14);
  return o;
}

// The line for a window of this kind and frame whose states, invisible borders and work area are
// these (each a string of its numbers).
Outcome line(int kind, xcb_window_t frame, const std::string& states, const std::string& area,
             const std::string& extents = "0 0 0 0") {
  // The invisible borders come before the work area in the line, although they are the last
  // parameter here; they stand last so that the many cases without borders can leave them out. An
  // expected line always goes with an empty stderr and status 0.
  return {
      std::to_string(kind) + " " + hexId(frame) + " " + states + " " + extents + " " + area + "\n",
      "", 0};
}

// Sets a property of 32-bit values and waits for the server to have done it.
void set32(Windows& w, xcb_window_t window, const char* name, xcb_atom_t type,
           const std::vector<uint32_t>& values) {
  auto* c = w.connection();
  auto cookie =
      xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, w.atom(name), type, 32,
                                  static_cast<uint32_t>(values.size()), values.data());
  // The check makes a round trip to the server, so the property is in place before the helper,
  // which has a connection of its own, is started. Without it the change could still be waiting in
  // this connection's buffer. FAIL leaves only this function: the test goes on, marked as failed.
  // The error belongs to the caller and has to be freed.
  if (auto* e = xcb_request_check(c, cookie)) {
    free(e);
    FAIL() << "ChangeProperty " << name;
  }
}
void setAtoms(Windows& w, xcb_window_t window, const char* name,
              const std::vector<const char*>& atoms) {
  // An empty list of atoms writes a property of length zero and does not delete it, so the row
  // without states in the States test has the helper read a property that exists but is empty.
  std::vector<uint32_t> values;
  values.reserve(atoms.size());
  for (const char* a : atoms) values.push_back(w.atom(a));
  set32(w, window, name, XCB_ATOM_ATOM, values);
}
void cardinals(Windows& w, xcb_window_t window, const char* name,
               const std::vector<uint32_t>& values) {
  set32(w, window, name, XCB_ATOM_CARDINAL, values);
}
// Marks a window as a client that a window manager manages: WM_STATE Normal.
void managed(Windows& w, xcb_window_t window) {
  // The property's type is the atom WM_STATE itself, as ICCCM lays down. The first value, 1, is
  // NormalState, and the second, 0, says that there is no icon window.
  set32(w, window, "WM_STATE", w.atom("WM_STATE"), {1, 0});
}

// A mapped window.
xcb_window_t mapped(Windows& w, xcb_window_t parent, const Geometry& g) {
  // The position in the geometry is relative to the parent, and the border is its fifth number.
  // Mapping a window makes it viewable only if its ancestors are mapped as well, which the case of
  // the unmapped frame in WorkArea relies on.
  xcb_window_t window = w.create(parent, g);
  w.map(window);
  return window;
}

// A panel along the bottom of the screen that reserves its 40 lines with _NET_WM_STRUT_PARTIAL.
const std::vector<uint32_t> bottom40 = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1919};

// The cases fix the first field of the line: 0 for a window that has no single client to stand for
// it, 1 for a client or the frame around it, 2 for a window inside a client and 3 for the root;
// the test with two screens adds 4. All the windows belong to one connection, so the helper has to
// tell them apart by the tree and by WM_STATE.
TEST(Place, WhatTheWindowIs) {
  support::XServer server("1920x1080x24");
  Windows w(server.display());
  xcb_window_t bare = mapped(w, w.root(), {10, 20, 300, 200, 0});
  // a frame of a window manager's, the client in it, and a window of the application's own
  xcb_window_t frame = mapped(w, w.root(), {100, 100, 400, 300, 0});
  xcb_window_t client = mapped(w, frame, {4, 22, 392, 274, 0});
  managed(w, client);
  // These two lie one and two levels below the client and carry no WM_STATE, so the helper has to
  // climb more than one parent to find the client.
  xcb_window_t inner = mapped(w, client, {0, 0, 100, 100, 0});
  xcb_window_t deeper = mapped(w, inner, {0, 0, 10, 10, 0});
  // a frame within a frame, as fvwm3 nests them
  xcb_window_t outer = mapped(w, w.root(), {600, 100, 400, 300, 0});
  // The frame expected for the nested client is the outer window, the child of the root, and not
  // its direct parent. Going down from the outer window, the client has to be found two levels
  // deep.
  xcb_window_t middle = mapped(w, outer, {2, 2, 396, 296, 0});
  xcb_window_t nested = mapped(w, middle, {2, 20, 392, 274, 0});
  managed(w, nested);
  std::string none = "0 0 0 0", screen = "0 0 1920 1080";
  EXPECT_EQ(place(server.display(), bare), line(0, bare, none, screen));
  // a frame's id stands for the one client in it
  EXPECT_EQ(place(server.display(), frame), line(1, frame, none, screen));
  EXPECT_EQ(place(server.display(), client), line(1, frame, none, screen));
  EXPECT_EQ(place(server.display(), inner), line(2, frame, none, screen));
  EXPECT_EQ(place(server.display(), deeper), line(2, frame, none, screen));
  EXPECT_EQ(place(server.display(), nested), line(1, outer, none, screen));
  EXPECT_EQ(place(server.display(), outer), line(1, outer, none, screen));
  // The root has no frame and no work area: the frame's id is 0 and all four numbers of the area
  // are 0, though the screen has a size.
  EXPECT_EQ(place(server.display(), w.root()), line(3, 0, none, "0 0 0 0"));
  // the window read and to be moved, and whether it is override-redirect: the client for its
  // frame; a frame of two clients, or of none, itself
  std::string rest = " 0 0 0 1920 1080 ";
  // The string between the ids and the frame is the override-redirect flag, 0, followed by the
  // head, 0 0 1920 1080. Asked for the frame, the helper names the client as the window to move
  // but gives the frame's own place, 100 100 400 300.
  EXPECT_EQ(after(server.display(), hexId(frame)),
            (Outcome{hexId(client) + rest + "100 100 400 300\n", "", 0}));
  // override-redirect as some window managers make their frames: the client's own counts
  uint32_t on = 1;
  // The checked request makes sure that the server has set the flag before the helper looks; it
  // returns null on success, which free accepts. The lines expected below still have 0, since the
  // flag is now on the outer frame and not on the client in it.
  free(xcb_request_check(
      w.connection(),
      xcb_change_window_attributes_checked(w.connection(), outer, XCB_CW_OVERRIDE_REDIRECT, &on)));
  EXPECT_EQ(after(server.display(), hexId(outer)),
            (Outcome{hexId(nested) + rest + "600 100 400 300\n", "", 0}));
  EXPECT_EQ(after(server.display(), hexId(nested)),
            (Outcome{hexId(nested) + rest + "600 100 400 300\n", "", 0}));
  // With two clients inside, neither can stand for the frame, so it is treated as a bare window:
  // kind 0, its own id as the window to move and its own geometry.
  xcb_window_t twice = mapped(w, w.root(), {100, 500, 400, 300, 0});
  managed(w, mapped(w, twice, {0, 0, 100, 100, 0}));
  managed(w, mapped(w, twice, {100, 0, 100, 100, 0}));
  EXPECT_EQ(place(server.display(), twice), line(0, twice, none, screen));
  EXPECT_EQ(after(server.display(), hexId(twice)),
            (Outcome{hexId(twice) + rest + "100 500 400 300\n", "", 0}));
  // a frame that carries WM_STATE itself is its own client
  managed(w, bare);
  EXPECT_EQ(after(server.display(), hexId(bare)),
            (Outcome{hexId(bare) + rest + "10 20 300 200\n", "", 0}));
  // A window's x and y are those of the outer corner of its border, so 700 600 stay as they are,
  // while the size grows by the border on both sides: 200 + 2 * 2 = 204 and 100 + 2 * 2 = 104.
  // This is the one case in this test where the flag after the id is 1.
  xcb_window_t menu = w.create(w.root(), {700, 600, 200, 100, 2});
  xcb_change_window_attributes(w.connection(), menu, XCB_CW_OVERRIDE_REDIRECT, &on);
  w.map(menu);
  EXPECT_EQ(after(server.display(), hexId(menu)),
            (Outcome{hexId(menu) + " 1 0 0 1920 1080 700 600 204 104\n", "", 0}));
  // Destroying the window leaves an id that is well formed but names nothing, which gives an error
  // of its own with status 1 and no output, unlike the usage text for a malformed id.
  w.destroy(bare);
  EXPECT_EQ(place(server.display(), bare),
            (Outcome{"", "quelt-place: " + hexId(bare) + ": no such window\n", 1}));
}

TEST(Place, AWindowOnAnotherScreenAndTheOtherRoot) {
  support::XServer server(
      std::vector<std::string>{"-screen", "0", "640x480x24", "-screen", "1", "800x600x24"});
  // a client of the second screen's own
  Windows w(server.display() + ".1");
  // The iterator starts at screen 0, so one step leads to screen 1, whose root is the parent of
  // the window made next.
  auto it = xcb_setup_roots_iterator(xcb_get_setup(w.connection()));
  xcb_screen_next(&it);
  xcb_window_t second = it.data->root;
  xcb_window_t there = mapped(w, second, {10, 10, 100, 100, 0});
  // The number after the dot in the display chooses the screen that the helper works on. From
  // screen 0 the other screen's window is kind 4 without frame or area, but the other screen's
  // root is still recognised as a root, kind 3.
  EXPECT_EQ(place(server.display() + ".0", there), line(4, 0, "0 0 0 0", "0 0 0 0"));
  EXPECT_EQ(place(server.display() + ".0", second), line(3, 0, "0 0 0 0", "0 0 0 0"));
  // asked on its own screen, it is a window like any other
  EXPECT_EQ(place(server.display() + ".1", there), line(0, there, "0 0 0 0", "0 0 800 600"));
}

TEST(Place, RefusesWhatIsNoWindowId) {
  support::XServer server;
  std::string usage = "usage: " + placePath + " WID\n";
  // An id has to be a single argument made of 0x and hexadecimal digits that fit 32 bits:
  // 0x123456789 has nine digits, one too many. Blanks before or after, a sign, a missing prefix
  // and a prefix without digits are refused like no argument or two, each with the usage text and
  // status 1.
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {""},
                                                                {"0x"},
                                                                {"123"},
                                                                {"x12"},
                                                                {"0x123456789"},
                                                                {"0x12 "},
                                                                {" 0x12"},
                                                                {"0xzz"},
                                                                {"-0x1"},
                                                                {"0x1", "0x2"}}) {
    // The quotes in the trace keep the empty argument and those with a leading or trailing blank
    // recognisable in a failure message.
    SCOPED_TRACE(args.empty() ? "(none)" : "'" + args[0] + "'");
    EXPECT_EQ(place(server.display(), args), (Outcome{"", usage, 1}));
  }
  EXPECT_EQ(place(":4999", {"0x1"}),
            (Outcome{"", "quelt-place: unable connect to the X server\n", 1}));
}

// Each state counts only as the very atom: a longer name that begins like one is another state.
TEST(Place, States) {
  support::XServer server("1920x1080x24");
  Windows w(server.display());
  // One window serves all the rows: setAtoms replaces the whole property each time, so no state is
  // carried over from the row before.
  xcb_window_t window = mapped(w, w.root(), {10, 20, 300, 200, 0});
  // The atoms go into _NET_WM_STATE in the order given. The row with ABOVE, SHADED and
  // MAXIMIZED_VERT expects 0 1 0 1, so neither an unrelated state in front nor the order in the
  // property may change the four flags.
  struct Row {
    std::vector<const char*> atoms;
    const char* states;  // full screen, maximised top to bottom, left to right, shaded
  } rows[] = {
      {{}, "0 0 0 0"},
      {{"_NET_WM_STATE_FULLSCREEN"}, "1 0 0 0"},
      {{"_NET_WM_STATE_MAXIMIZED_VERT"}, "0 1 0 0"},
      {{"_NET_WM_STATE_MAXIMIZED_HORZ"}, "0 0 1 0"},
      {{"_NET_WM_STATE_SHADED"}, "0 0 0 1"},
      {{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SHADED", "_NET_WM_STATE_MAXIMIZED_VERT"}, "0 1 0 1"},
      {{"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_WM_STATE_SHADED"},
       "1 1 1 1"},
      {{"_NET_WM_STATE_FULLSCREEN_BY_APP", "_NET_WM_STATE_MAXIMIZED_VERTICALLY",
        "_NET_WM_STATE_SHADED_"},
       "0 0 0 0"},
      {{"_NET_WM_STATE_MAXIMIZED"}, "0 0 0 0"},
      {{"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
        "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
       "0 1 1 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.states);
    setAtoms(w, window, "_NET_WM_STATE", row.atoms);
    EXPECT_EQ(place(server.display(), window), line(0, window, row.states, "0 0 1920 1080"));
  }
  // the client's own, not its frame's
  xcb_window_t frame = mapped(w, w.root(), {400, 400, 300, 200, 0});
  xcb_window_t client = mapped(w, frame, {0, 20, 300, 180, 0});
  managed(w, client);
  // The frame and its client carry different states, so a mix-up shows: reading the frame's would
  // give 1 0 0 0, and adding both together 1 0 0 1.
  setAtoms(w, frame, "_NET_WM_STATE", {"_NET_WM_STATE_FULLSCREEN"});
  setAtoms(w, client, "_NET_WM_STATE", {"_NET_WM_STATE_SHADED"});
  EXPECT_EQ(place(server.display(), client), line(1, frame, "0 0 0 1", "0 0 1920 1080"));
}

TEST(Place, InvisibleBorders) {
  support::XServer server("1920x1080x24");
  Windows w(server.display());
  xcb_window_t window = mapped(w, w.root(), {10, 20, 300, 200, 0});
  // The four values stand for left, right, top and bottom, and the line gives them in the same
  // order; four different numbers would show any that were swapped.
  cardinals(w, window, "_GTK_FRAME_EXTENTS", {10, 20, 30, 40});
  EXPECT_EQ(place(server.display(), window),
            line(0, window, "0 0 0 0", "0 0 1920 1080", "10 20 30 40"));
  cardinals(w, window, "_GTK_FRAME_EXTENTS", {10, 20});  // not four: none
  EXPECT_EQ(place(server.display(), window), line(0, window, "0 0 0 0", "0 0 1920 1080"));
  // Left and right together are 200 + 200 = 400, more than the window's width of 300, so nothing
  // would remain to be seen and all four values are dropped.
  cardinals(w, window, "_GTK_FRAME_EXTENTS", {200, 200, 0, 0});  // wider than the window
  EXPECT_EQ(place(server.display(), window), line(0, window, "0 0 0 0", "0 0 1920 1080"));
  // a bare window's _NET_FRAME_EXTENTS: no frame to be in
  xcb_window_t bare = mapped(w, w.root(), {400, 20, 300, 200, 0});
  cardinals(w, bare, "_NET_FRAME_EXTENTS", {4, 4, 22, 4});
  EXPECT_EQ(place(server.display(), bare), line(0, bare, "0 0 0 0", "0 0 1920 1080"));

  // A frame wider than the client and its decoration: what lies beyond those is not seen.
  xcb_window_t frame = mapped(w, w.root(), {100, 100, 420, 330, 0});
  // The client leaves 10 at the left, 420 - 10 - 400 = 10 at the right, 30 at the top and 330 - 30
  // - 290 = 10 at the bottom. Less the decoration of 4, 4, 22 and 4, the invisible part is 6 6 8
  // 6.
  xcb_window_t client = mapped(w, frame, {10, 30, 400, 290, 0});
  managed(w, client);
  cardinals(w, client, "_NET_FRAME_EXTENTS", {4, 4, 22, 4});
  EXPECT_EQ(place(server.display(), client), line(1, frame, "0 0 0 0", "0 0 1920 1080", "6 6 8 6"));
  // a decoration said to be larger than the frame is not believed, on any side
  for (const auto& extents : std::vector<std::vector<uint32_t>>{
           {20, 4, 22, 4}, {4, 20, 22, 4}, {4, 4, 40, 4}, {4, 4, 22, 50}}) {
    SCOPED_TRACE(extents[0] + extents[1] + extents[2] + extents[3]);
    // The room around the client is 10, 10, 30 and 10, and each row exceeds it on one side only:
    // 20 at the left, 20 at the right, 40 at the top, 50 at the bottom. One such side is enough
    // for all four borders to be 0, not just its own.
    cardinals(w, client, "_NET_FRAME_EXTENTS", extents);
    EXPECT_EQ(place(server.display(), client), line(1, frame, "0 0 0 0", "0 0 1920 1080"));
  }
  // the client's border is part of it
  xcb_window_t bordered = mapped(w, w.root(), {600, 100, 420, 330, 0});
  // With its border of 2 on each side this client takes up 396 + 4 = 400 by 286 + 4 = 290, as much
  // as the one above, so the result has to be the same 6 6 8 6. Leaving the border out would give
  // 10 instead of 6 at the right and at the bottom.
  xcb_window_t inside = mapped(w, bordered, {10, 30, 396, 286, 2});
  managed(w, inside);
  cardinals(w, inside, "_NET_FRAME_EXTENTS", {4, 4, 22, 4});
  EXPECT_EQ(place(server.display(), inside),
            line(1, bordered, "0 0 0 0", "0 0 1920 1080", "6 6 8 6"));
  // a client that draws its own shadow, in a frame of its size: its own word counts
  cardinals(w, client, "_GTK_FRAME_EXTENTS", {10, 30, 5, 35});
  // The client's own borders are added to the room that the frame leaves around it: 10 + 10 = 20,
  // 10 + 30 = 40, 30 + 5 = 35 and 10 + 35 = 45. The _NET_FRAME_EXTENTS set last in the loop are
  // still on the client, and nothing is subtracted for them.
  EXPECT_EQ(place(server.display(), client),
            line(1, frame, "0 0 0 0", "0 0 1920 1080", "20 40 35 45"));
}

// The work area on a screen of one head: what the panels reserve, wherever they are in the tree
// and whether a window manager lists them or not, and what the window manager publishes.
TEST(Place, WorkArea) {
  // Each row sets up its own panels and root properties through make, which also gets the window
  // being centred. The area is x, y, width and height. A partial strut holds the widths at the
  // left, right, top and bottom, then the first and last line or column of the stretch for each of
  // those edges, both included.
  struct Row {
    const char* label;
    std::function<void(Windows&, xcb_window_t window)> make;
    const char* area;
  } rows[] = {
      {"nothing reserved", [](Windows&, xcb_window_t) {}, "0 0 1920 1080"},
      {"a panel at the bottom, listed by no one",
       [](Windows& w, xcb_window_t) {
         cardinals(w, mapped(w, w.root(), {0, 1040, 1920, 40, 0}), "_NET_WM_STRUT_PARTIAL",
                   bottom40);
       },
       "0 0 1920 1040"},
      {"a panel in the window manager's client list",
       [](Windows& w, xcb_window_t) {
         xcb_window_t panel = mapped(w, w.root(), {0, 1040, 1920, 40, 0});
         cardinals(w, panel, "_NET_WM_STRUT_PARTIAL", bottom40);
         // The panel can now be found in two ways, in the tree and in the list, yet its 40 lines
         // are taken off once: 1080 - 40 = 1040, not 1000.
         set32(w, w.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {panel});
       },
       "0 0 1920 1040"},
      {"a panel that is a client inside a frame",
       [](Windows& w, xcb_window_t) {
         xcb_window_t frame = mapped(w, w.root(), {0, 0, 60, 1080, 0});
         xcb_window_t client = mapped(w, frame, {0, 0, 60, 1080, 0});
         managed(w, client);
         // The strut is on the client and not on the child of the root, so looking only at the
         // root's children would miss it.
         cardinals(w, client, "_NET_WM_STRUT_PARTIAL", {60, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0});
       },
       "60 0 1860 1080"},
      {"a panel inside a frame that the window manager has not marked",
       [](Windows& w, xcb_window_t) {
         xcb_window_t frame = mapped(w, w.root(), {0, 0, 1920, 30, 0});
         // Neither window has WM_STATE here, so the strut has to be found below the root's child
         // without that mark to go by.
         xcb_window_t panel = mapped(w, frame, {0, 0, 1920, 30, 0});
         cardinals(w, panel, "_NET_WM_STRUT_PARTIAL", {0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0});
       },
       "0 30 1920 1050"},
      {"the older _NET_WM_STRUT, along the whole edge",
       [](Windows& w, xcb_window_t) {
         // This property has four values and no stretches, so its 60 columns at the right hold for
         // the whole height of the screen.
         cardinals(w, mapped(w, w.root(), {1860, 0, 60, 1080, 0}), "_NET_WM_STRUT", {0, 60, 0, 0});
       },
       "0 0 1860 1080"},
      {"both: the partial one counts",
       [](Windows& w, xcb_window_t) {
         xcb_window_t panel = mapped(w, w.root(), {0, 1040, 1920, 40, 0});
         cardinals(w, panel, "_NET_WM_STRUT_PARTIAL", bottom40);
         // The two properties disagree on purpose: the older one would leave 1000 lines, and the
         // partial one leaves 1040.
         cardinals(w, panel, "_NET_WM_STRUT", {0, 0, 0, 80});
       },
       "0 0 1920 1040"},
      {"four panels, one per edge",
       [](Windows& w, xcb_window_t) {
         // The windows are small and all lie in the same corner, so only the numbers of their
         // struts can account for the result. Each edge has a different width, which makes a
         // swapped edge visible: 1920 - 11 - 13 = 1896 and 1080 - 17 - 19 = 1044.
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT", {11, 0, 0, 0});
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT", {0, 13, 0, 0});
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT", {0, 0, 17, 0});
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT", {0, 0, 0, 19});
       },
       "11 17 1896 1044"},
      {"an unmapped panel",
       [](Windows& w, xcb_window_t) {
         cardinals(w, w.create(w.root(), {0, 1040, 1920, 40, 0}), "_NET_WM_STRUT_PARTIAL",
                   bottom40);
       },
       "0 0 1920 1080"},
      {"a panel's strut on a window of the application's own, inside its client",
       [](Windows& w, xcb_window_t) {
         xcb_window_t client = mapped(w, w.root(), {0, 1040, 1920, 40, 0});
         managed(w, client);
         // The strut is on a window below the client, and the search for panels does not take it
         // from there; the client itself reserves nothing.
         cardinals(w, mapped(w, client, {0, 0, 10, 10, 0}), "_NET_WM_STRUT_PARTIAL", bottom40);
       },
       "0 0 1920 1080"},
      {"a strut of the window being centred",
       [](Windows& w, xcb_window_t window) {
         // If the window's own strut counted, it would be centred in an area made smaller by
         // itself.
         cardinals(w, window, "_NET_WM_STRUT_PARTIAL", bottom40);
       },
       "0 0 1920 1080"},
      {"a stretch that runs along no head",
       [](Windows& w, xcb_window_t) {
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT_PARTIAL",
                   {50, 0, 0, 0, 1080, 2000, 0, 0, 0, 0, 0, 0});
       },
       "0 0 1920 1080"},
      {"panels that would leave nothing",
       [](Windows& w, xcb_window_t) {
         // The edges of one strut are taken one after the other, the left one first: it leaves the
         // columns 1000 to 1919, 920 of them. The right edge would then leave nothing and is
         // dropped, while the left one stays.
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT", {1000, 1000, 0, 0});
       },
       "1000 0 920 1080"},
      {"a strut past the screen's edge beside a panel: the panel counts",
       [](Windows& w, xcb_window_t) {
         // A width of 5000 exceeds the screen's 1920 and is dropped by itself, so the panel that
         // comes after it still gets its 40 lines.
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT_PARTIAL",
                   {5000, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0});
         cardinals(w, mapped(w, w.root(), {0, 1040, 1920, 40, 0}), "_NET_WM_STRUT_PARTIAL",
                   bottom40);
       },
       "0 0 1920 1040"},
      {"a strut as wide as the screen, after a panel: the panel counts",
       [](Windows& w, xcb_window_t) {
         cardinals(w, mapped(w, w.root(), {0, 1040, 1920, 40, 0}), "_NET_WM_STRUT_PARTIAL",
                   bottom40);
         // A width of 1920 leaves exactly nothing, which is already too much. Here the panel comes
         // first, so dropping a later edge must not undo what was taken off before.
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT", {0, 1920, 0, 0});
       },
       "0 0 1920 1040"},
      {"a left panel that would leave nothing after a right one: the right one counts",
       [](Windows& w, xcb_window_t) {
         // The struts are taken in the order the panels were made: the right one leaves the
         // columns 0 to 919, and the left one, which would use up all of those, is dropped. Within
         // a single strut the left edge would have won, as in the row with 1000 on both sides.
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT", {0, 1000, 0, 0});
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT", {1000, 0, 0, 0});
       },
       "0 0 920 1080"},
      {"panels that would leave nothing from the top and the bottom",
       [](Windows& w, xcb_window_t) {
         // The same rule holds from top to bottom: the upper 600 lines leave 1080 - 600 = 480, and
         // the lower 600 would leave nothing and are dropped.
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT", {0, 0, 600, 600});
       },
       "0 600 1920 480"},
      {"a panel listed by the window manager in a frame it has unmapped",
       [](Windows& w, xcb_window_t) {
         // The panel itself is mapped but its frame is not, so it cannot be seen. Its place in the
         // client list does not make its strut count.
         xcb_window_t frame = w.create(w.root(), {0, 1040, 1920, 40, 0});
         xcb_window_t panel = mapped(w, frame, {0, 0, 1920, 40, 0});
         managed(w, panel);
         cardinals(w, panel, "_NET_WM_STRUT_PARTIAL", bottom40);
         set32(w, w.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {panel});
       },
       "0 0 1920 1080"},
      {"_NET_WORKAREA alone, of the first desktop without _NET_CURRENT_DESKTOP",
       [](Windows& w, xcb_window_t) {
         cardinals(w, w.root(), "_NET_WORKAREA", {100, 0, 1820, 1000, 0, 0, 1920, 1080});
       },
       "100 0 1820 1000"},
      {"_NET_WORKAREA of the current desktop",
       [](Windows& w, xcb_window_t) {
         // The property holds four values for each desktop, so desktop 1 begins at the fifth
         // value: 100 0 1820 1000.
         cardinals(w, w.root(), "_NET_WORKAREA", {0, 0, 1920, 1080, 100, 0, 1820, 1000});
         cardinals(w, w.root(), "_NET_CURRENT_DESKTOP", {1});
       },
       "100 0 1820 1000"},
      {"_NET_WORKAREA of the sixth desktop",
       [](Windows& w, xcb_window_t) {
         std::vector<uint32_t> areas;
         // Five desktops of the whole screen come first, so the one wanted begins at the 21st of
         // 24 values; reading only the start of the property would not reach it.
         for (int i = 0; i < 5; i++) areas.insert(areas.end(), {0, 0, 1920, 1080});
         areas.insert(areas.end(), {0, 30, 1920, 1050});
         cardinals(w, w.root(), "_NET_WORKAREA", areas);
         cardinals(w, w.root(), "_NET_CURRENT_DESKTOP", {5});
       },
       "0 30 1920 1050"},
      {"_NET_CURRENT_DESKTOP past the desktops of _NET_WORKAREA",
       [](Windows& w, xcb_window_t) {
         cardinals(w, w.root(), "_NET_WORKAREA", {0, 0, 1920, 1080, 100, 0, 1820, 1000});
         // Two desktops are published, numbered 0 and 1, so index 2 has no four values of its own.
         // The property is then left out and the whole screen remains.
         cardinals(w, w.root(), "_NET_CURRENT_DESKTOP", {2});
       },
       "0 0 1920 1080"},
      {"the window manager's toolbar beside a client's panel",
       [](Windows& w, xcb_window_t) {
         cardinals(w, mapped(w, w.root(), {0, 0, 60, 1080, 0}), "_NET_WM_STRUT_PARTIAL",
                   {60, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0});
         // Both sources are combined: the panel takes 60 columns at the left, as the published
         // area does too, and the published height of 1055 takes off another 25 lines that no
         // strut speaks of.
         cardinals(w, w.root(), "_NET_WORKAREA", {60, 0, 1860, 1055});
       },
       "60 0 1860 1055"},
      {"a strut past the screen beside the window manager's own panel: the panel counts",
       [](Windows& w, xcb_window_t) {
         cardinals(w, mapped(w, w.root(), {0, 0, 10, 10, 0}), "_NET_WM_STRUT_PARTIAL",
                   {0, 0, 5000, 0, 0, 0, 0, 0, 0, 1919, 0, 0});
         cardinals(w, w.root(), "_NET_WORKAREA", {0, 30, 1920, 1050});
       },
       "0 30 1920 1050"},
      {"a _NET_WORKAREA that leaves nothing of the head",
       [](Windows& w, xcb_window_t) {
         cardinals(w, mapped(w, w.root(), {0, 1040, 1920, 40, 0}), "_NET_WM_STRUT_PARTIAL",
                   bottom40);
         cardinals(w, w.root(), "_NET_WORKAREA", {0, 2000, 1920, 100});
       },
       "0 0 1920 1040"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Every row gets a new server, since panels and root properties left by one row would change
    // the work area of the next. The window is made before the panels, so that make can be given
    // its id.
    support::XServer server("1920x1080x24");
    Windows w(server.display());
    xcb_window_t window = mapped(w, w.root(), {860, 490, 200, 100, 0});
    row.make(w, window);
    EXPECT_EQ(place(server.display(), window), line(0, window, "0 0 0 0", row.area));
  }
}

// Splits the screen into RandR monitors of these geometries ("X Y WIDTH HEIGHT" each), as a user
// does with xrandr --setmonitor; after a head {-1}, the first one takes Xvfb's output, whose
// monitor of the whole screen is then no longer listed (so that there is room between heads)
// (libxcb 1.15's RRSetMonitor fails an assertion of its own in an optimised caller, so the test
// asks xrandr).
void monitors(const std::string& display, const std::vector<std::vector<int>>& heads) {
  std::string xrandr;
  const char* path = getenv("PATH");
  // Looks through the directories of PATH one by one, cutting the first off each time, until one
  // holds an executable xrandr or none are left. An unset PATH counts as an empty one.
  for (std::string dirs = path ? path : ""; xrandr.empty() && !dirs.empty();) {
    std::string dir = dirs.substr(0, dirs.find(':'));
    dirs = dirs.find(':') == std::string::npos ? "" : dirs.substr(dirs.find(':') + 1);
    if (access((dir + "/xrandr").c_str(), X_OK) == 0) xrandr = dir + "/xrandr";
  }
  // Skipping returns from this function only, so the caller has to ask IsSkipped before it goes
  // on.
  if (xrandr.empty()) GTEST_SKIP() << "xrandr (x11-xserver-utils) is not installed";
  int n = 0;
  std::string output = "none";
  for (const auto& h : heads) {
    // A head with a single number is no monitor but a sign that the next one is to take the
    // output. The name goes back to none after that monitor is made, so only one of them gets it.
    if (h.size() == 1) {
      output = "screen";
      continue;
    }
    // xrandr wants the width and height each with a size in millimetres, then the offsets; the 100
    // is only a filler for that size. The head {1020, 0, 900, 1080} becomes
    // 900/100x1080/100+1020+0.
    std::string place = std::to_string(h[2]) + "/100x" + std::to_string(h[3]) + "/100+" +
                        std::to_string(h[0]) + "+" + std::to_string(h[1]);
    auto r = support::run(
        support::command(xrandr, {"--setmonitor", "head" + std::to_string(n++), place, output},
                         {"DISPLAY=" + display}));
    ASSERT_TRUE(r.exited(0)) << "xrandr --setmonitor " << place << ": " << r.err;
    output = "none";
  }
}

// The head holds the frame's centre (the smallest, unless the frame is centred in another), else
// it holds most of the frame, else it is the nearest; struts are measured from the screen's edges
// and count on a head only where they run along it, each edge dropped where it empties the head.
TEST(Place, Monitors) {
  struct Row {
    const char* label;
    // Without a leading {-1} the monitor of the whole screen stays listed beside these. The rule
    // of the smallest head is then what picks a half of the screen, and a window centred on
    // neither of the given heads gets 0 0 1920 1080, as in the last row.
    std::vector<std::vector<int>> heads;
    // The centre is that of the window with its border: x 800, width 300 and border 10 give 800 +
    // 320 / 2 = 960, the right head's first column. Where no head holds the centre, the shared
    // area decides, not the width: 300 by 400 at 860,100 shares 40 * 400 = 16000 pixels with the
    // left head and 140 * 100 = 14000 with the low one at 1020, so the left one wins.
    Geometry window;
    std::function<void(Windows&)> make;
    const char* area;
    // The head is given only where something was taken off it; a null pointer means that the work
    // area is the whole head, and the loop below then expects the area's numbers for both.
    const char* head = nullptr;  // where it is not the work area
  } rows[] = {
      {"side by side, on the right one",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {1000, 40, 300, 200, 0},
       [](Windows&) {},
       "960 0 960 1080"},
      {"side by side, its corner on the left one",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {900, 40, 300, 200, 0},
       [](Windows&) {},
       "960 0 960 1080"},
      {"side by side, its centre on the right one's first column",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {810, 40, 300, 200, 0},
       [](Windows&) {},
       "960 0 960 1080"},
      {"side by side, its centre there with its border",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {800, 40, 300, 200, 10},
       [](Windows&) {},
       "960 0 960 1080"},
      {"side by side, a panel along the bottom of the left one, on the left one",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {100, 40, 300, 200, 0},
       [](Windows& w) {
         cardinals(w, mapped(w, w.root(), {0, 1040, 960, 40, 0}), "_NET_WM_STRUT_PARTIAL",
                   {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 959});
       },
       "0 0 960 1040",
       "0 0 960 1080"},
      {"side by side, the same panel, on the right one, and the window manager's area less it",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {1000, 40, 300, 200, 0},
       [](Windows& w) {
         cardinals(w, mapped(w, w.root(), {0, 1040, 960, 40, 0}), "_NET_WM_STRUT_PARTIAL",
                   {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 959});
         // This area reaches across both heads, and its missing 40 lines are not taken off the
         // right one, where no panel is. The later row with 1800 1000 5000 5000 lies on the right
         // head alone and does count, cut at the screen's edges: 1920 - 1800 = 120 by 1080 - 1000
         // = 80.
         cardinals(w, w.root(), "_NET_WORKAREA", {0, 0, 1920, 1040});
       },
       "960 0 960 1080"},
      {"side by side, a panel along the screen's right edge, on the left one",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {100, 40, 300, 200, 0},
       [](Windows& w) {
         // The strut covers the columns 1860 to 1919, counted from the screen's right edge, and
         // the left head ends at 959, so it loses nothing.
         cardinals(w, mapped(w, w.root(), {1860, 0, 60, 1080, 0}), "_NET_WM_STRUT", {0, 60, 0, 0});
       },
       "0 0 960 1080"},
      {"side by side, a panel whose stretch ends on the right one's first column, on the right one",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {1000, 40, 300, 200, 0},
       [](Windows& w) {
         // The end of a stretch is included: column 960 is the right head's first, and this one
         // shared column is enough to take 40 lines off that head. With 959, as in the rows above,
         // it keeps them.
         cardinals(w, mapped(w, w.root(), {0, 1040, 961, 40, 0}), "_NET_WM_STRUT_PARTIAL",
                   {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 960});
       },
       "960 0 960 1040",
       "960 0 960 1080"},
      {"stacked, a panel along the screen's bottom, on the top one",
       {{0, 0, 1920, 540}, {0, 540, 1920, 540}},
       {100, 40, 300, 200, 0},
       [](Windows& w) {
         cardinals(w, mapped(w, w.root(), {0, 1040, 1920, 40, 0}), "_NET_WM_STRUT_PARTIAL",
                   bottom40);
       },
       "0 0 1920 540"},
      {"stacked, a panel along the screen's bottom, on the bottom one",
       {{0, 0, 1920, 540}, {0, 540, 1920, 540}},
       {100, 600, 300, 200, 0},
       [](Windows& w) {
         // The reserved lines begin at 1040, and the head begins at 540, so 1040 - 540 = 500 lines
         // remain.
         cardinals(w, mapped(w, w.root(), {0, 1040, 1920, 40, 0}), "_NET_WM_STRUT_PARTIAL",
                   bottom40);
       },
       "0 540 1920 500",
       "0 540 1920 540"},
      {"stacked, a panel along the screen's top, on the bottom one",
       {{0, 0, 1920, 540}, {0, 540, 1920, 540}},
       {100, 600, 300, 200, 0},
       [](Windows& w) {
         cardinals(w, mapped(w, w.root(), {0, 0, 1920, 30, 0}), "_NET_WM_STRUT", {0, 0, 30, 0});
       },
       "0 540 1920 540"},
      {"a small monitor inside a large one",
       {{0, 0, 1920, 1080}, {100, 100, 400, 300}},
       {150, 150, 100, 100, 0},
       [](Windows&) {},
       "100 100 400 300"},
      {"a small monitor inside a large one, centred in the large one",
       {{0, 0, 1920, 1080}, {800, 400, 400, 300}},
       {810, 440, 300, 200, 0},
       [](Windows&) {},
       "0 0 1920 1080"},
      {"clones, centred in both",
       {{0, 0, 960, 1080}, {0, 0, 960, 1080}},
       {330, 440, 300, 200, 0},
       [](Windows&) {},
       "0 0 960 1080"},
      {"two overlapping, centred in the larger, its centre in both",
       {{0, 0, 1200, 1080}, {400, 0, 1000, 1080}},
       {450, 440, 300, 200, 0},
       [](Windows&) {},
       "0 0 1200 1080"},
      {"a gap between them, its centre in the gap, most of it on the right one",
       {{-1}, {0, 0, 900, 1080}, {1020, 0, 900, 1080}},
       {850, 40, 300, 200, 0},
       [](Windows&) {},
       "1020 0 900 1080"},
      {"a gap between them, its centre in the gap, most of it on the left one",
       {{-1}, {0, 0, 900, 1080}, {1020, 0, 900, 1080}},
       {700, 40, 310, 200, 0},
       [](Windows&) {},
       "0 0 900 1080"},
      {"a gap between them, its centre in the gap, most of it on the farther one",
       {{-1}, {0, 0, 900, 1080}, {1020, 0, 900, 200}},
       {860, 100, 300, 400, 0},
       [](Windows&) {},
       "0 0 900 1080"},
      {"a lower monitor beside, the window above it",
       {{-1}, {0, 0, 1200, 1080}, {1200, 200, 720, 880}},
       {1300, 20, 300, 200, 0},
       [](Windows&) {},
       "1200 200 720 880"},
      {"a lower monitor beside, the window on neither, nearer the left one",
       {{-1}, {0, 0, 1200, 1080}, {1200, 500, 720, 580}},
       {1300, 50, 200, 100, 0},
       [](Windows&) {},
       "0 0 1200 1080"},
      {"a lower monitor beside, the window on neither, nearer the lower one",
       {{-1}, {0, 0, 1200, 1080}, {1400, 500, 520, 580}},
       {1300, 350, 200, 100, 0},
       [](Windows&) {},
       "1400 500 520 580"},
      {"side by side, a dock on the left of the left one, on the right one",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {1000, 40, 300, 200, 0},
       [](Windows& w) {
         cardinals(w, mapped(w, w.root(), {0, 0, 60, 1080, 0}), "_NET_WM_STRUT_PARTIAL",
                   {60, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0});
       },
       "960 0 960 1080"},
      {"side by side, a dock on the inner edge and a top one on the right one, on the right one",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {1000, 40, 300, 200, 0},
       [](Windows& w) {
         // The strut reaches from the screen's right edge to a dock in the middle: 1920 - 1000 =
         // 920, so it covers the columns 920 to 1919. That would empty the right head, so this
         // edge is dropped there, while the 30 lines of the other dock still count.
         cardinals(w, mapped(w, w.root(), {920, 0, 40, 1080, 0}), "_NET_WM_STRUT_PARTIAL",
                   {0, 1000, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0});
         cardinals(w, mapped(w, w.root(), {960, 0, 960, 30, 0}), "_NET_WM_STRUT_PARTIAL",
                   {0, 0, 30, 0, 0, 0, 0, 0, 960, 1919, 0, 0});
       },
       "960 30 960 1050",
       "960 0 960 1080"},
      {"side by side, the same docks, on the left one",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {100, 40, 300, 200, 0},
       [](Windows& w) {
         // On the left head the same strut takes only the columns 920 to 959 and leaves 920. The
         // dock at the top has a stretch from 960 to 1919, which does not run along this head.
         cardinals(w, mapped(w, w.root(), {920, 0, 40, 1080, 0}), "_NET_WM_STRUT_PARTIAL",
                   {0, 1000, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0});
         cardinals(w, mapped(w, w.root(), {960, 0, 960, 30, 0}), "_NET_WM_STRUT_PARTIAL",
                   {0, 0, 30, 0, 0, 0, 0, 0, 960, 1919, 0, 0});
       },
       "0 0 920 1080",
       "0 0 960 1080"},
      {"a _NET_WORKAREA in the corner of the screen, on the one head",
       {{0, 0, 960, 1080}, {960, 0, 960, 1080}},
       {1000, 40, 300, 200, 0},
       [](Windows& w) {
         // any client may set it so
         cardinals(w, w.root(), "_NET_WORKAREA", {1800, 1000, 5000, 5000});
       },
       "1800 1000 120 80",
       "960 0 960 1080"},
      {"its centre on no monitor",
       {{0, 0, 960, 540}, {960, 540, 960, 540}},
       {100, 600, 300, 200, 0},
       [](Windows&) {},
       "0 0 1920 1080"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    support::XServer server("1920x1080x24");
    // The heads are set before the window and the panels are made, and before the helper first
    // asks for them.
    monitors(server.display(), row.heads);
    // A failed assertion or a skip inside monitors returns only from there. Without this line the
    // row would go on with heads that were not set; the return ends the remaining rows too.
    if (HasFatalFailure() || IsSkipped()) return;
    Windows w(server.display());
    xcb_window_t window = mapped(w, w.root(), row.window);
    row.make(w);
    EXPECT_EQ(place(server.display(), window), line(0, window, "0 0 0 0", row.area));
    // the head, and the frame where it is
    Geometry g = row.window;
    // The frame at rest is expected with its border on both sides, so a window of 300 by 200 with
    // border 10 is given as 320 by 220, at its unchanged x and y.
    std::string frame = std::to_string(g.x) + " " + std::to_string(g.y) + " " +
                        std::to_string(g.width + 2 * g.border) + " " +
                        std::to_string(g.height + 2 * g.border) + "\n";
    EXPECT_EQ(
        after(server.display(), hexId(window)),
        (Outcome{hexId(window) + " 0 " + (row.head ? row.head : row.area) + " " + frame, "", 0}));
  }
}

// Xinerama's heads where RandR lists one monitor: Xephyr's two screens made into one, side by
// side (Xvfb puts both at 0,0).
TEST(Place, XineramaHeads) {
  // Xephyr shows its screens in windows on this server, so the host has to outlive it: being
  // declared first, it is destroyed last.
  support::XServer host("1920x1080x24");
  std::unique_ptr<support::XServer> nested;
  try {
    nested = std::make_unique<support::XServer>(
        std::vector<std::string>{"+xinerama", "-screen", "960x1080", "-screen", "960x1080"},
        "Xephyr", host.display());
  } catch (const std::exception& e) {
    // A nested server that cannot be started, for instance because Xephyr is not installed, skips
    // the test instead of failing it. The skip returns from the test itself here, so the pointer
    // is set whenever the lines below run.
    GTEST_SKIP() << e.what();
  }
  support::XServer& server = *nested;
  Windows w(server.display());
  xcb_window_t left = mapped(w, w.root(), {100, 40, 300, 200, 0});
  xcb_window_t right = mapped(w, w.root(), {1000, 40, 300, 200, 0});
  // The centres are at x 250 and x 1150, one on each screen of 960 columns, so the two windows
  // have to get different heads. With heads that both began at 0,0 the second expectation could
  // not be met.
  EXPECT_EQ(place(server.display(), left), line(0, left, "0 0 0 0", "0 0 960 1080"));
  EXPECT_EQ(place(server.display(), right), line(0, right, "0 0 0 0", "960 0 960 1080"));
}

}  // namespace
