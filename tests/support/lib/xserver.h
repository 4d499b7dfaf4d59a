// A private X server for one test binary: Xvfb on a display it picks itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

class XServer {
 public:
  // Starts Xvfb with one screen of this size and depth and waits until it accepts connections.
  explicit XServer(const std::string& screen = "640x480x24");
  // The same with these arguments in place of the screen's ("-screen", "1", ...); or another
  // server, such as Xephyr, shown on the display `host`.
  explicit XServer(const std::vector<std::string>& arguments, const std::string& program = "Xvfb",
                   const std::string& host = "");
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();  // stops it

  const std::string& display() const { return display_; }  // ":N"
  pid_t pid() const { return pid_; }
  void kill();  // ends the server now (for tests of a server that goes away)

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// In a child forked to exec a server: SIGTERM when the thread that forked it ends (so that the
// server goes with the test process, however that dies), the default signal mask (a caller's
// blocked signals would otherwise outlive the exec) and /dev/null on descriptors 0, 1 and 2.
void quietChild();

// The server shared by every test of this binary, started on first use and stopped at exit.
XServer& xserver();

}  // namespace support
