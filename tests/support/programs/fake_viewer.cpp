// A stand-in for the image viewer. It appends one record of how it was started to the file
// that FAKE_VIEWER_LOG names, then behaves as FAKE_VIEWER_SLEEP (seconds), FAKE_VIEWER_SIGNAL
// (a signal number to kill itself with), FAKE_VIEWER_CORE (set: core dumps allowed, up to the
// hard limit) and FAKE_VIEWER_EXIT (its exit status) ask.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The tests set these variables to plain decimal numbers.
int number(const char* text) { return static_cast<int>(strtol(text, nullptr, 10)); }

// Every byte outside printable ASCII, and '%' itself, as %XX: a record is one line per field.
std::string encode(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x21 || *p > 0x7e || *p == '%') {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", *p);
      out += hex;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

std::string target(int fd) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char buffer[4096];
  ssize_t n = readlink(link, buffer, sizeof buffer - 1);
  if (n < 0) return "closed";
  buffer[n] = '\0';
  return encode(buffer);
}

}  // namespace

int main(int argc, char** argv) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::string record = "call " + std::to_string(getpid()) + "\n";
  record += "started " + std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + "\n";
  for (int i = 0; i < argc; ++i) record += "arg " + encode(argv[i]) + "\n";
  for (int fd = 0; fd < 3; ++fd) record += "fd" + std::to_string(fd) + " " + target(fd) + "\n";
  // Descriptors beyond the standard three were inherited from whoever started us.
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      int fd = number(entry->d_name);
      if (fd > 2 && fd != dirfd(dir))
        record += "extra " + std::to_string(fd) + " " + target(fd) + "\n";
    }
    closedir(dir);
  }
  char cwd[4096];
  record += "cwd " + encode(getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
  for (char** e = environ; *e; ++e) record += "env " + encode(*e) + "\n";
  record += "end\n";

  if (const char* log = getenv("FAKE_VIEWER_LOG")) {
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd >= 0) {
      (void)!write(fd, record.data(), record.size());
      close(fd);
    }
  }
  if (const char* seconds = getenv("FAKE_VIEWER_SLEEP"))
    sleep(static_cast<unsigned>(number(seconds)));
  if (getenv("FAKE_VIEWER_CORE")) {
    rlimit core{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_CORE, &core) != 0 && getrlimit(RLIMIT_CORE, &core) == 0) {
      core.rlim_cur = core.rlim_max;
      setrlimit(RLIMIT_CORE, &core);
    }
  }
  if (const char* sig = getenv("FAKE_VIEWER_SIGNAL")) {
    signal(number(sig), SIG_DFL);
    raise(number(sig));
  }
  const char* status = getenv("FAKE_VIEWER_EXIT");
  return status ? number(status) : 0;
}
