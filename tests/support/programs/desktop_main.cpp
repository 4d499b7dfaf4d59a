// The test desktop for shell tests: starts Xvfb (1920x1080) with openbox, or bare with --bare,
// or with another window manager (--wm openbox|i3|herbstluftwm|twm|ratpoison|fvwm3|sawfish|
// blackbox|fluxbox|jwm|bspwm|icewm|xfwm4|cwm|evilwm|wmaker|pekwm|marco|metacity|none),
// opens the windows asked for, prints what it made and keeps it all up until it gets SIGTERM,
// SIGINT or SIGHUP. With --quit the window manager manages the windows, then quits before
// "ready", leaving them on the root window. --monitors makes the screen 1600x600, split into two
// RandR monitors of 800x600; --panel shows the window manager's own panel where it has one
// (blackbox, fluxbox, jwm, icewm; fvwm3 keeps 120 columns on the right); --float TITLE opens the
// window TITLE floating under i3, herbstluftwm and bspwm (the others float every window); --dock
// TITLE makes the window TITLE a panel at the bottom left of the screen that reserves its height
// along the bottom, --left-dock TITLE one at the top left that reserves its width along the
// left edge; --unmapped TITLE leaves the window TITLE unmapped (its frame is then its id);
// --name TITLE TYPE
// leaves the window TITLE with only a WM_NAME, of type TYPE (STRING, COMPOUND_TEXT ...), whose
// bytes are TITLE (TYPE/16 or TYPE/32: in units of 16 or 32 bits); on a bare server --framed TITLE
// puts the window TITLE, marked with WM_STATE Normal, into a frame of the desktop's own, as a
// reparenting window manager leaves it.
// Usage: desktop [--bare | --wm NAME] [--quit] [--monitors] [--panel] [--float TITLE]...
//                [--dock TITLE]... [--left-dock TITLE]... [--unmapped TITLE]...
//                [--name TITLE TYPE]... [--framed TITLE]...
//                [TITLE WIDTH HEIGHT BORDER]...
// Prints "display :N", "screen WIDTH HEIGHT", then "window ID FRAME TITLE" per window (FRAME is
// ID on a bare server or once the window manager has quit), then "ready".
#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "desktop.h"
#include "windows.h"

namespace {

// The frame, made by `frames` (and gone when it disconnects), that `client` is put into.
xcb_window_t frame(support::Windows& frames, xcb_window_t client, const support::Geometry& g) {
  xcb_window_t f = frames.create(frames.root(), g);
  xcb_connection_t* c = frames.connection();
  xcb_atom_t wm_state = frames.atom("WM_STATE");
  const uint32_t state[] = {1, XCB_NONE};  // NormalState, no icon window
  xcb_generic_error_t* error =
      xcb_request_check(c, xcb_reparent_window_checked(c, client, f, 0, 0));
  if (!error)
    error = xcb_request_check(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, client,
                                                             wm_state, wm_state, 32, 2, state));
  if (error) {
    free(error);
    throw std::runtime_error("cannot put a window into a frame");
  }
  frames.map(f);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  support::WindowManager wm = support::WindowManager::openbox;
  bool quit = false, monitors = false, panel = false;
  std::set<std::string> floating, docks, leftDocks, unmapped, framed;
  std::map<std::string, std::string> types;  // --name: each title's WM_NAME type
  int first = 1;
  try {
    for (; first < argc && strncmp(argv[first], "--", 2) == 0; first++) {
      std::string option = argv[first];
      if (option == "--bare") {
        wm = support::WindowManager::none;
      } else if (option == "--quit") {
        quit = true;
      } else if (option == "--monitors") {
        monitors = true;
      } else if (option == "--panel") {
        panel = true;
      } else if (option == "--framed" && first + 1 < argc) {
        framed.insert(argv[++first]);
      } else if (option == "--name" && first + 2 < argc) {
        types[argv[first + 1]] = argv[first + 2];
        first += 2;
      } else if ((option == "--wm" || option == "--float" || option == "--dock" ||
                  option == "--left-dock" || option == "--unmapped") &&
                 first + 1 < argc) {
        first++;
        if (option == "--wm")
          wm = support::windowManagerNamed(argv[first]);
        else
          (option == "--dock"        ? docks
           : option == "--left-dock" ? leftDocks
           : option == "--unmapped"  ? unmapped
                                     : floating)
              .insert(argv[first]);
      } else {
        first = -1;
        break;
      }
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "desktop: %s\n", e.what());
    first = -1;
  }
  if (first < 0 || (argc - first) % 4 != 0) {
    fprintf(stderr,
            "usage: %s [--bare | --wm NAME] [--quit] [--monitors] [--panel] [--float TITLE]... "
            "[--dock TITLE]... [--left-dock TITLE]... [--unmapped TITLE]... [--name TITLE TYPE]... "
            "[--framed TITLE]... "
            "[TITLE WIDTH HEIGHT BORDER]...\n",
            argv[0]);
    return 2;
  }
  // Blocked before anything starts, so that a stop request is never lost; taken by sigwait.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGHUP);
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  // A shell test that dies (killed at its time limit) stops its desktop with it, as a kill would.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  try {
    support::Desktop desktop(wm, monitors, panel);
    printf("display %s\nscreen %d %d\n", desktop.display().c_str(), desktop.width(),
           desktop.height());
    fflush(stdout);
    std::vector<std::pair<support::Client, const char*>> made;  // each window and its title
    support::Windows frames(desktop.display());
    for (int i = first; i < argc; i += 4) {
      support::Geometry g;
      g.x = 30;
      g.y = 40;
      g.width = static_cast<uint16_t>(strtoul(argv[i + 1], nullptr, 10));
      g.height = static_cast<uint16_t>(strtoul(argv[i + 2], nullptr, 10));
      g.border = static_cast<uint16_t>(strtoul(argv[i + 3], nullptr, 10));
      auto dock = support::Dock::none;
      if (docks.count(argv[i])) {
        dock = support::Dock::bottom;
        g.x = 0, g.y = static_cast<int16_t>(desktop.height() - g.height - 2 * g.border);
      } else if (leftDocks.count(argv[i])) {
        dock = support::Dock::left;
        g.x = 0, g.y = 0;
      }
      made.emplace_back(
          desktop.open(argv[i], g, floating.count(argv[i]) > 0, dock, unmapped.count(argv[i]) == 0),
          argv[i]);
      if (auto type = types.find(argv[i]); type != types.end()) {
        auto slash = type->second.find('/');
        auto format = slash == std::string::npos ? 8 : std::stoi(type->second.substr(slash + 1));
        support::Windows(desktop.display())
            .name(made.back().first.window, type->second.substr(0, slash), argv[i],
                  static_cast<uint8_t>(format));
      }
      if (framed.count(argv[i]) > 0 && wm == support::WindowManager::none)
        made.back().first.frame = frame(frames, made.back().first.window, g);
    }
    if (quit) desktop.quitWindowManager();
    for (const auto& [c, title] : made)
      printf("window 0x%x 0x%x %s\n", c.window, quit ? c.window : c.frame, title);
    printf("ready\n");
    fflush(stdout);
    int sig;
    sigwait(&stops, &sig);
  } catch (const std::exception& e) {
    fprintf(stderr, "desktop: %s\n", e.what());
    return 1;
  }
  return 0;
}
