/*
 * Probes what the system running the tests really does, so that callers can tell a gap in that
 * system from a failure. Each probe tries the real thing, mostly in a short-lived child process,
 * and words its finding as a sentence; an empty string means that no gap was shown, which includes
 * a probe that could not run. Findings sit in function-local statics, so a probe runs on first use
 * and its answer then holds for the whole process. The emulator check comes first in effect, since
 * the other messages and the default time scale build on it.
 */
#include "emulation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tempdir.h"

namespace support {
namespace {

// readlink() adds no terminating zero, so the string is built from the returned length.
std::string linkTarget(const std::string& link) {
  char target[4096];
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

int reap(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A forked copy of this process that waits in read() until the pipe's write end closes, for
// a look at it from outside; `look` gets its pid.
template <typename Look>
void withBlockedChild(Look look) {
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    // The child must drop its own copy of the write end, or its read() would never see the end of
    // file.
    close(gate[1]);
    char byte;
    (void)!read(gate[0], &byte, 1);
    _exit(0);
  }
  close(gate[0]);
  if (child > 0) look(child);
  // Closing comes before reaping: the child exits only once the pipe closes, so waiting first
  // would hang.
  close(gate[1]);
  if (child > 0) reap(child);
}

std::string emulatorName() { return "the emulator (" + emulator() + ")"; }

}  // namespace

const std::string& emulator() {
  static const std::string found = [] {
    std::string theirs;
    withBlockedChild(
        [&](pid_t child) { theirs = linkTarget("/proc/" + std::to_string(child) + "/exe"); });
    // A plain fork runs the same executable as its parent, so the two links agree. They differ
    // when an emulator answers /proc/self/exe with the program's path while the child, seen by
    // pid, shows the emulator itself.
    return theirs.empty() || theirs == linkTarget("/proc/self/exe") ? std::string() : theirs;
  }();
  return found;
}

const std::string& addressSpaceLimitMissing() {
  static const std::string why = [] {
    constexpr rlim_t limit = 64 << 20;
    constexpr size_t size = 256 << 20;
    const pid_t child = fork();
    if (child < 0) return std::string();
    // The limit is set in a child, so this process keeps its own. Exit status 1 alone means the
    // oversized mapping succeeded; 0 is a refusal and 2 a limit that could not be set.
    if (child == 0) {
      const rlimit tight{limit, limit};
      if (setrlimit(RLIMIT_AS, &tight) != 0) _exit(2);
      void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      _exit(map == MAP_FAILED ? 0 : 1);
    }
    const int status = reap(child);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) return std::string();
    return (emulator().empty() ? std::string("this system") : emulatorName()) +
           " does not apply RLIMIT_AS: a 256 MB mapping succeeded under a 64 MB limit";
  }();
  return why;
}

const std::string& spawnExecFailureMissing() {
  static const std::string why = [] {
    TempDir dir;
    const std::string file = dir / "text";
    // The file is executable, so that exec fails on its contents and not on its permissions.
    writeFile(file, "just text\n", 0755);
    char* argv[] = {const_cast<char*>(file.c_str()), nullptr};
    pid_t child;
    const int error = posix_spawn(&child, file.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) return std::string();
    const int status = reap(child);
    return (emulator().empty() ? std::string("this system") : emulatorName()) +
           " does not report an exec failure to posix_spawn: for a file that is not a program "
           "it returned success, and the child " +
           (WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                              : std::string("was killed"));
  }();
  return why;
}

const std::string& procSyscallMissing() {
  static const std::string why = [] {
    std::string seen;
    withBlockedChild([&](pid_t child) {
      const std::string path = "/proc/" + std::to_string(child) + "/syscall";
      // The trailing space makes the whole number match: "63 " does not match a line starting "630
      // ".
      const std::string reading = std::to_string(SYS_read) + " ";
      // Until the child is in its read(), the file says "running" or another call.
      for (int tries = 0; tries < 2500; ++tries) {
        try {
          seen = readFile(path);
        } catch (const std::exception&) {
          seen.clear();
          return;  // no such file here: the cases that read it fail on their own
        }
        if (seen.rfind(reading, 0) == 0) {
          seen.clear();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    // Still in a call by another number after 5 s; "running" (never blocked yet) says nothing.
    const std::string number = seen.substr(0, seen.find(' '));
    // "running" has no leading number and "-1" has a sign, so both end here without a finding.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
      return std::string();
    return (emulator().empty() ? std::string("this system") : emulatorName()) +
           " does not show this architecture's system calls in /proc/PID/syscall: a process "
           "blocked in read() (" +
           std::to_string(SYS_read) + " here) shows call " + number;
  }();
  return why;
}

const std::string& procOfProgramMissing() {
  static const std::string why =
      emulator().empty() ? std::string()
                         : "the kernel runs " + emulatorName() +
                               " for every program started here: a program's /proc/PID/exe names "
                               "the emulator, not the program";
  return why;
}

double timeScale() {
  static const double scale = [] {
    if (const char* set = getenv("TEST_TIME_SCALE")) {
      char* end = nullptr;
      const long value = std::strtol(set, &end, 10);
      // The whole value must be a number of at least 1: "3" gives 3.0, while "3x" and "0" fall
      // through to the default.
      if (end != set && *end == '\0' && value >= 1) return static_cast<double>(value);
    }
    return emulator().empty() ? 1.0 : 10.0;
  }();
  return scale;
}

// At a scale of 10, a limit of 200 ms becomes 2000 ms.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
      static_cast<double>(limit.count()) * timeScale()));
}

}  // namespace support
