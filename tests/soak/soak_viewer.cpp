// The viewer of the rotator's soak. It counts its calls in the file SOAK_COUNTER and, at the
// calls SOAK_MARKS names (a blank-separated list), appends to SOAK_LOG what its parent holds
// right then: open descriptors, resident size and zombie children. The parent is blocked
// waiting for us, so every mark sees it in the same state. From call SOAK_STOP on it exits
// with status 3, which ends the rotation.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long number(const char* text) { return text ? std::strtol(text, nullptr, 10) : 0; }

long nextCall(const char* counter) {
  long call = 1;
  if (FILE* in = std::fopen(counter, "re")) {
    char text[32];
    if (std::fgets(text, sizeof text, in)) call = number(text) + 1;
    std::fclose(in);
  }
  if (FILE* out = std::fopen(counter, "we")) {
    std::fprintf(out, "%ld\n", call);
    std::fclose(out);
  }
  return call;
}

long openDescriptors(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(path.c_str());
  if (!dir) return -1;
  long count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

long residentKiB(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* in = std::fopen(path.c_str(), "re");
  if (!in) return -1;
  long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, in)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = number(line + 6);
  }
  std::fclose(in);
  return kib;
}

// Children of `pid` that ended and were not waited for.
long zombies(pid_t pid) {
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  long count = 0;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string path = std::string("/proc/") + entry->d_name + "/stat";
    FILE* in = std::fopen(path.c_str(), "re");
    if (!in) continue;
    char stat[1024];
    const size_t n = std::fread(stat, 1, sizeof stat - 1, in);
    std::fclose(in);
    stat[n] = '\0';
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses, so read after the
    // last ')'.
    const char* close = std::strrchr(stat, ')');
    if (!close || close[1] != ' ' || close[2] == '\0' || close[3] != ' ') continue;
    const char state = close[2];
    if (state == 'Z' && number(close + 4) == pid) ++count;
  }
  closedir(proc);
  return count;
}

bool marked(const char* marks, long call) {
  if (!marks) return false;
  char* end = nullptr;
  for (const char* p = marks; *p; p = end) {
    const long mark = std::strtol(p, &end, 10);
    if (end == p) break;
    if (mark == call) return true;
  }
  return false;
}

}  // namespace

int main() {
  const char* counter = std::getenv("SOAK_COUNTER");
  if (!counter) return 2;
  const long call = nextCall(counter);
  const pid_t parent = getppid();
  const long stop = number(std::getenv("SOAK_STOP"));
  const char* logPath = std::getenv("SOAK_LOG");
  if (logPath && (marked(std::getenv("SOAK_MARKS"), call) || call == stop)) {
    if (FILE* log = std::fopen(logPath, "ae")) {
      std::fprintf(log, "call %ld fds %ld rss %ld zombies %ld\n", call, openDescriptors(parent),
                   residentKiB(parent), zombies(parent));
      std::fclose(log);
    }
  }
  return stop > 0 && call >= stop ? 3 : 0;
}
