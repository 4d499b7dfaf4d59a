#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulation.h"

namespace support {
namespace {

// The process that last called fork, recorded by it just before: a child compares its parent
// with it.
pid_t forking = 0;
[[maybe_unused]] const int recording = pthread_atfork([] { forking = getpid(); }, nullptr, nullptr);

}  // namespace

void quietChild() {
  // Ended with the test process, however that dies (a time limit's SIGKILL, a sanitizer's
  // abort), by a SIGTERM that lets Xvfb remove its socket and lock file. The parent may have
  // died before the request was made, and then no signal would ever come.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != forking) _exit(127);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
}

XServer::XServer(const std::string& screen)
    : XServer(std::vector<std::string>{"-screen", "0", screen}) {}

XServer::XServer(const std::vector<std::string>& arguments, const std::string& program,
                 const std::string& host) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    quietChild();
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    // -noreset: otherwise the server resets when its last client leaves, and a wallpaper set
    // by one client would be gone before the next one looks.
    if (!host.empty()) setenv("DISPLAY", host.c_str(), 1);
    std::vector<const char*> argv = {program.c_str(), "-displayfd", fd.c_str(),
                                     "-noreset",      "-nolisten",  "tcp"};
    for (const auto& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execvp(program.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  // Xvfb writes the display number and a newline once it is ready for clients.
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(20));
  while (number.empty() || number.back() != '\n') {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    kill();
    throw std::runtime_error(program + " did not start (is the " +
                             (program == "Xvfb" ? "xvfb" : "xserver-xephyr") +
                             " package installed?)");
  }
  number.pop_back();
  display_ = ":" + number;
}

void XServer::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // A server that does not end within five seconds of SIGTERM is killed: the test binary must
  // not hang at its exit after its cases passed.
  int status;
  for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(100000);
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

XServer::~XServer() { kill(); }

XServer& xserver() {
  // Destroyed by the exit handlers of the test binary, which stops the server.
  static XServer server;
  return server;
}

}  // namespace support
