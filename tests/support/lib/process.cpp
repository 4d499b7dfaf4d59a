#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "emulation.h"
#include "tempdir.h"

namespace support {
namespace {

[[noreturn]] void childFail(const char* what) {
  // Only async-signal-safe calls between fork and exec.
  const char* text = strerror(errno);
  (void)!write(2, "support: ", 9);
  (void)!write(2, what, strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, text, strlen(text));
  (void)!write(2, "\n", 1);
  _exit(127);
}

std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (const auto& text : texts) result.push_back(const_cast<char*>(text.c_str()));
  result.push_back(nullptr);
  return result;
}

}  // namespace

Process::Process(const Command& command) : timeout_(command.timeout) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  auto argv = pointers(command.argv);
  auto envp = pointers(command.env);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    setpgid(0, 0);  // so that a time-out can kill the program and whatever it started
    ::signal(SIGPIPE, SIG_DFL);
    int in = open(command.stdinPath.c_str(), O_RDONLY);
    if (in < 0) childFail("open stdin");
    if (dup2(in, 0) < 0) childFail("dup2");
    if (in != 0) close(in);
    if (command.closeStdin) close(0);
    if (command.closeStdout) {
      close(1);
    } else if (command.stdoutFd >= 0) {
      if (dup2(command.stdoutFd, 1) < 0) childFail("dup2");
    } else if (!command.stdoutPath.empty()) {
      int o = open(command.stdoutPath.c_str(), O_WRONLY);
      if (o < 0) childFail("open stdout");
      if (dup2(o, 1) < 0) childFail("dup2");
      if (o != 1) close(o);
    } else if (dup2(out[1], 1) < 0) {
      childFail("dup2");
    }
    if (dup2(command.stderrToStdout ? 1 : err[1], 2) < 0) childFail("dup2");
    if (!command.cwd.empty() && chdir(command.cwd.c_str()) != 0) childFail("chdir");
    if (command.gid && (setgroups(0, nullptr) != 0 || setgid(*command.gid) != 0))
      childFail("setgid");
    if (command.uid && setuid(*command.uid) != 0) childFail("setuid");
    // Killed with the test process however that dies; set after the change of user, which
    // clears it. The parent may have died before it was set, and then nothing would come.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) childFail("prctl");
    if (getppid() != parent) _exit(127);
    for (int sig : command.ignoredSignals) ::signal(sig, SIG_IGN);
    if (command.addressSpace) {
      const rlimit limit{*command.addressSpace, *command.addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0) childFail("setrlimit");
    }
    if (command.closeStderr) close(2);
    execve(command.program.c_str(), argv.data(), envp.data());
    childFail("execve");
  }
  setpgid(pid_, pid_);
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

Process::~Process() {
  if (!reaped_ && pid_ > 0) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

void Process::reap(int status) {
  reaped_ = true;
  status_ = status;
}

bool Process::running() {
  if (reaped_) return false;
  int status;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    reap(status);
    return false;
  }
  return true;
}

void Process::signal(int sig) {
  if (!reaped_) kill(pid_, sig);
}

void Process::drain(int& fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    close(fd);
    fd = -1;
    return;
  }
}

Result Process::wait(std::chrono::milliseconds timeout) {
  Result result;
  auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  fcntl(outFd_, F_SETFL, O_NONBLOCK);
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
  // Read both streams until the program has ended and both pipes are closed. A grandchild
  // that keeps a pipe open must not hold the test forever, so the deadline covers that too.
  while (running() || outFd_ >= 0 || errFd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(-pid_, SIGKILL);
      if (!reaped_) {
        int status;
        waitpid(pid_, &status, 0);
        reap(status);
      }
      if (outFd_ >= 0) drain(outFd_, result.out);
      if (errFd_ >= 0) drain(errFd_, result.err);
      break;
    }
    pollfd fds[2];
    nfds_t n = 0;
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    int wait = static_cast<int>(std::min<long long>(left.count(), 5));
    if (n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      continue;
    }
    poll(fds, n, wait);
    if (outFd_ >= 0) drain(outFd_, result.out);
    if (errFd_ >= 0) drain(errFd_, result.err);
  }
  if (WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) {
    result.termSignal = WTERMSIG(status_);
    result.coreDumped = WCOREDUMP(status_);
  }
  return result;
}

Result run(const Command& command) {
  Process process(command);
  return process.wait();
}

Command command(const std::string& program, std::vector<std::string> args,
                std::vector<std::string> env) {
  Command c;
  c.program = program;
  c.argv.push_back(program);
  for (auto& arg : args) c.argv.push_back(std::move(arg));
  c.env = std::move(env);
  return c;
}

uid_t unprivilegedUid() {
  const passwd* pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

gid_t unprivilegedGid() {
  const passwd* pw = getpwnam("nobody");
  return pw ? pw->pw_gid : 65534;
}

std::string reachableCopy(const std::string& program, const std::string& dir) {
  if (geteuid() != 0) return program;
  const std::string programs = dir + "/unprivileged";
  if (!exists(programs)) makeDir(programs, 0755);
  std::string copy = programs + "/" + program.substr(program.rfind('/') + 1);
  // Made once, whole, before anything runs it: rewriting a copy that a case is starting would
  // hand that case a half-written file.
  if (!exists(copy)) {
    writeFile(copy + ".part", readFile(program), 0755);
    if (rename((copy + ".part").c_str(), copy.c_str()) != 0)
      throw std::runtime_error("rename " + copy + ": " + strerror(errno));
  }
  return copy;
}

namespace {

// Whether the unprivileged user may reach `path` with access `mode` (every directory above
// it included).
bool unprivilegedCan(const std::string& path, int mode) {
  const pid_t probe = fork();
  if (probe < 0) throw std::runtime_error("fork");
  if (probe == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(unprivilegedGid()) != 0 ||
        setuid(unprivilegedUid()) != 0)
      _exit(2);
    _exit(access(path.c_str(), mode) == 0 ? 0 : 1);
  }
  int status;
  while (waitpid(probe, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string runUnprivileged(Command& command, const std::string& dir) {
  if (geteuid() != 0) return "";
  // The case's fixtures are in `dir`, which TMPDIR may have put in a private home.
  if (!unprivilegedCan(dir, R_OK | X_OK))
    return "user " + std::to_string(unprivilegedUid()) + " cannot reach " + dir +
           " (TMPDIR must be a directory that everyone can reach)";
  // A program in a checkout under a private home (root's is 0700) is out of that user's reach.
  if (!unprivilegedCan(command.program, X_OK))
    command.program = reachableCopy(command.program, dir);
  if (!unprivilegedCan(command.program, X_OK))
    return "user " + std::to_string(unprivilegedUid()) + " cannot run " + command.program;
  command.uid = unprivilegedUid();
  command.gid = unprivilegedGid();
  return "";
}

namespace {

// The loader splits LD_PRELOAD at blanks and colons, and the build tree may have either in its
// path: the preload is named by a copy in a directory of its own under TMPDIR (or /tmp where
// TMPDIR's path has one), made once per test binary and removed when it exits.
class PreloadCopy {
 public:
  PreloadCopy() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base && !strpbrk(base, " :") ? base : "/tmp") + "/preload.XXXXXX";
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp " + pattern + ": " + strerror(errno));
    dir_ = pattern;
    const std::string library = PRELOAD_PATH;
    path_ = dir_ + library.substr(library.rfind('/'));
    writeFile(path_, readFile(library), 0755);
  }
  PreloadCopy(const PreloadCopy&) = delete;
  PreloadCopy& operator=(const PreloadCopy&) = delete;
  // Not in a forked child that happens to exit through here.
  ~PreloadCopy() {
    if (getpid() == owner_) removeAll(dir_);
  }

  const std::string& path() const { return path_; }

 private:
  pid_t owner_ = getpid();
  std::string dir_;
  std::string path_;
};

}  // namespace

std::vector<std::string> preloadEnv() {
  static const PreloadCopy preload;
  // The sanitizers' runtime wants to be loaded first; the preload takes nothing of its work.
  return {"LD_PRELOAD=" + preload.path(), "ASAN_OPTIONS=verify_asan_link_order=0"};
}

unsigned cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace support
