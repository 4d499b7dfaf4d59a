// The test desktop for shell tests: starts Xvfb (1920x1080) with openbox, or bare with --bare,
// opens the windows asked for, prints what it made and keeps it all up until it gets SIGTERM,
// SIGINT or SIGHUP. With --quit openbox manages the windows, then quits before "ready", leaving
// them on the root window.
// Usage: desktop [--bare | --quit] [TITLE WIDTH HEIGHT BORDER]...
// Prints "display :N", then "window ID FRAME TITLE" per window (FRAME is ID on a bare server or
// once openbox has quit), then "ready".
#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "desktop.h"

int main(int argc, char** argv) {
  int first = 1;
  bool bare = argc > 1 && strcmp(argv[1], "--bare") == 0;
  bool quit = argc > 1 && strcmp(argv[1], "--quit") == 0;
  if (bare || quit) first = 2;
  if ((argc - first) % 4 != 0) {
    fprintf(stderr, "usage: %s [--bare | --quit] [TITLE WIDTH HEIGHT BORDER]...\n", argv[0]);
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
    support::Desktop desktop(!bare);
    printf("display %s\n", desktop.display().c_str());
    fflush(stdout);
    std::vector<std::pair<support::Client, const char*>> made;  // each window and its title
    for (int i = first; i < argc; i += 4) {
      support::Geometry g;
      g.x = 30;
      g.y = 40;
      g.width = static_cast<uint16_t>(strtoul(argv[i + 1], nullptr, 10));
      g.height = static_cast<uint16_t>(strtoul(argv[i + 2], nullptr, 10));
      g.border = static_cast<uint16_t>(strtoul(argv[i + 3], nullptr, 10));
      made.emplace_back(desktop.open(argv[i], g), argv[i]);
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
