// Running a program under test the way a shell would, and capturing what it did.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace support {

struct Command {
  std::string program;            // the file to execute
  std::vector<std::string> argv;  // exactly what the program sees, argv[0] included
  std::vector<std::string> env;   // the whole environment, "NAME=value" each
  std::string cwd;                // empty: the test's own working directory
  std::chrono::milliseconds timeout{10000};
  std::optional<uid_t> uid;  // drop to this user (and gid) before exec
  std::optional<gid_t> gid;
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;    // empty: captured through a pipe
  int stdoutFd = -1;         // >= 0: descriptor 1 is this descriptor of the test's, its file shared
  bool closeStdout = false;  // start the program with descriptor 1 closed
  // The states launchers and shells leave a program in.
  bool closeStdin = false;             // descriptor 0 closed
  bool closeStderr = false;            // descriptor 2 closed
  bool stderrToStdout = false;         // 2>&1: stderr on stdout's open file
  std::vector<int> ignoredSignals;     // these signals ignored, which exec passes on
  std::optional<rlim_t> addressSpace;  // RLIMIT_AS in bytes, as ulimit -v sets it
};

struct Result {
  std::string out;
  std::string err;
  int exitCode = -1;   // -1 unless the program exited
  int termSignal = 0;  // the signal that ended it, 0 if none
  bool coreDumped = false;
  bool timedOut = false;

  bool exited(int code) const { return !timedOut && termSignal == 0 && exitCode == code; }
};

// A started program. Its output is collected when it is waited for; the programs under test
// print at most a few lines, far below a pipe's capacity. If the thread that started it ends
// first (the test process killed or aborted), it is killed.
class Process {
 public:
  explicit Process(const Command& command);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  pid_t pid() const { return pid_; }
  bool running();  // true while the program has not ended (reaps it when it has)
  void signal(int sig);
  // Waits until the program ends or the time limit (stretched by timeScale()) passes; past it,
  // the program's whole process group is killed and the result is marked timed out.
  Result wait(std::chrono::milliseconds timeout);
  Result wait() { return wait(timeout_); }

 private:
  void drain(int& fd, std::string& into);
  void reap(int status);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::chrono::milliseconds timeout_;
};

Result run(const Command& command);

// A command running `program` with argv[0] = program, the given arguments, and `env`.
Command command(const std::string& program, std::vector<std::string> args,
                std::vector<std::string> env = {});

// An unprivileged user for cases where permission bits must matter (tests run as root in CI).
uid_t unprivilegedUid();
gid_t unprivilegedGid();

// Makes `command` run where permission bits count. As root: as the unprivileged user, from a
// copy of its program in `dir` when that user cannot reach the program where it is (a checkout
// under a 0700 home); as anyone else: unchanged, since permission bits already count for them.
// Returns why that cannot be done, or "" when it is done.
std::string runUnprivileged(Command& command, const std::string& dir);

// A copy of `program` in `dir` that the unprivileged user can run; as anyone but root,
// `program` itself.
std::string reachableCopy(const std::string& program, const std::string& dir);

// The environment that loads the test preload (support/programs/preload.c) into a program, which
// then reads the variables named there. It names a copy at a path without blanks or colons.
std::vector<std::string> preloadEnv();

// The number of processors this process may run on (what taskset leaves), at least 1.
unsigned cores();

// Polls `done` every few milliseconds until it holds or `timeout` (stretched by timeScale())
// passes.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace support
