// The stand-in viewer: where to put it, and what it recorded.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace support {

struct ViewerCall {
  int pid = 0;
  std::chrono::nanoseconds started{0};                  // its start on the steady clock
  std::vector<std::string> argv;                        // argv[0] included
  std::string stdinTarget, stdoutTarget, stderrTarget;  // what /proc/self/fd/N pointed to
  std::vector<std::string> extraFds;                    // "N target" for each descriptor above 2
  std::string cwd;
  std::vector<std::string> env;
};

// Copies the stand-in viewer to `dir`/`name` (mode 0755).
void installViewer(const std::string& dir, const std::string& name = "feh");

// What a rotation needs in `root` (made when missing): `root`/bin holding the stand-in viewer as
// feh, for a PATH of its own, and `root`/pics holding one empty picture, `picture`.
void makeRotationFixture(const std::string& root, const std::string& picture = "a.png");

// Every call recorded in `log`, in order; an absent log means no call.
std::vector<ViewerCall> readViewerLog(const std::string& log);

}  // namespace support
