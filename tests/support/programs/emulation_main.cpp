// What the test support's probes say of this run, for tests/emulation_test.sh: a line each for
// the emulator that runs this program (empty when native), the time scale, and why programs'
// /proc/PID/exe cannot be read here (empty when they can).
#include <cstdio>

#include "emulation.h"

int main() {
  std::printf("emulator: %s\n", support::emulator().c_str());
  std::printf("scale: %g\n", support::timeScale());
  std::printf("programs' exe: %s\n", support::procOfProgramMissing().c_str());
  return 0;
}
