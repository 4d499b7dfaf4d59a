// morvane: has feh set a random entry of a directory as the X desktop background, once, or
// again and again with a wait of some seconds between two changes.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int64_t defaultDuration = 0;
constexpr int64_t nanosecondsPerSecond = 1'000'000'000;
constexpr const char* viewerName = "feh";

// Every failure is one line on standard output and status 1, "Error:" and two blanks first: the
// form that scripts read.
int fail(const std::string& text) {
  std::printf("Error:  %s\n", text.c_str());
  return 1;
}

// The system's description with a lower-case first letter, the form scripts read.
std::string systemText(const char* description) {
  std::string text = description;
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string errorText(int error) { return systemText(std::strerror(error)); }

// Memory ran out while `operation` worked on `subject`: the line is printed without
// allocating, since there may be nothing left to allocate.
int failNoMemory(const char* operation, const char* subject) {
  const char* text = std::strerror(ENOMEM);
  const char first =
      text[0] >= 'A' && text[0] <= 'Z' ? static_cast<char>(text[0] - 'A' + 'a') : text[0];
  std::printf("Error:  %s %s: %c%s\n", operation, subject, first, text + 1);
  return 1;
}

// A decimal integer with an optional sign and nothing else; any other text is 0. Numerals out
// of range saturate, so that a huge duration never wraps into a short or negative one.
int64_t parseDuration(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  const bool negative = text[0] == '-';
  int64_t value = 0;
  const char* first = negative ? text.data() : digits.data();
  if (std::from_chars(first, text.data() + text.size(), value).ec == std::errc::result_out_of_range)
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return value;
}

// Lexical clean-up: single slashes, no "." elements, ".." eating the element before it.
std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> elements;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view element = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
        continue;
      }
      if (rooted) continue;  // nothing lies above the root
    }
    elements.push_back(element);
  }
  std::string cleaned = rooted ? "/" : "";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += elements[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The first executable file of that name in the directories of PATH. A first match in a
// relative entry ("", ".", "bin") depends on where we happen to be run and counts as none.
std::optional<std::string> findExecutable(std::string_view name) {
  const char* searchPath = std::getenv("PATH");
  if (!searchPath || !*searchPath) return std::nullopt;
  std::string_view entries = searchPath;
  for (;;) {
    const size_t colon = entries.find(':');
    const std::string_view entry = entries.substr(0, colon);
    // Not const, so that the return moves it into the optional rather than copying it.
    std::string candidate =
        cleanPath(std::string(entry.empty() ? "." : entry) + "/" + std::string(name));
    if (isExecutableFile(candidate)) {
      if (entry.empty() || entry[0] != '/') return std::nullopt;
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    entries.remove_prefix(colon + 1);
  }
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Fills `listing` with the names in imagesDir but "." and "..", in byte order; or says why not.
std::string listDirectory(const std::string& imagesDir, std::vector<std::string>& listing) {
  // O_DIRECTORY refuses a FIFO or a device before opening it, so that it cannot block us.
  const int fd = open(imagesDir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    // The path itself names something other than a directory: it cannot be read as one.
    if (error == ENOTDIR && stat(imagesDir.c_str(), &st) == 0)
      return "readdirent " + imagesDir + ": " + errorText(ENOTDIR);
    return "open " + imagesDir + ": " + errorText(error);
  }
  const std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int error = errno;
    close(fd);
    return "open " + imagesDir + ": " + errorText(error);
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (!entry) {
      if (errno != 0) return "readdirent " + imagesDir + ": " + errorText(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed since the directory was read
      return "lstat " + imagesDir + "/" + std::string(name) + ": " + errorText(errno);
    }
    listing.emplace_back(name);
  }
  std::sort(listing.begin(), listing.end());
  return "";
}

int64_t wallClockNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

// The path of an entry as handed to the viewer, which must not take it for an option.
std::string entryPath(const std::string& imagesDir, const std::string& name) {
  std::string path = cleanPath(imagesDir + "/" + name);
  return path[0] == '-' ? "./" + path : path;
}

struct FileActions {
  posix_spawn_file_actions_t actions;
  int error;
  FileActions() : error(posix_spawn_file_actions_init(&actions)) {}
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() {
    if (error == 0) posix_spawn_file_actions_destroy(&actions);
  }
};

// Runs `viewer` on `path` and waits for it; empty on success, otherwise why it failed.
std::string runViewer(const std::string& viewer, const std::string& path) {
  // Nothing the viewer prints reaches the user, and it gets no descriptor beyond the three.
  FileActions file;
  int error = file.error;
  const int nullFlags[] = {O_RDONLY, O_WRONLY, O_WRONLY};
  for (int fd = 0; fd < 3 && error == 0; ++fd)
    error = posix_spawn_file_actions_addopen(&file.actions, fd, "/dev/null", nullFlags[fd], 0);
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&file.actions, 3);
  if (error != 0) return "posix_spawn_file_actions: " + errorText(error);

  std::string argument0 = viewerName;
  std::string option = "--bg-scale";
  std::string target = path;
  char* argv[] = {argument0.data(), option.data(), target.data(), nullptr};
  pid_t child;
  error = posix_spawn(&child, viewer.c_str(), &file.actions, nullptr, argv, environ);
  if (error != 0) return "fork/exec " + viewer + ": " + errorText(error);

  int status;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return "wait: " + errorText(errno);
  }
  if (WIFSIGNALED(status))
    return "signal: " + systemText(strsignal(WTERMSIG(status))) +
           (WCOREDUMP(status) ? " (core dumped)" : "");
  if (WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "";
}

// A wait of some seconds (at most the nanoseconds that 64 bits hold) as a sleep takes it; where
// time_t has 32 bits (i386), a longer wait is the longest that its seconds can hold.
template <typename Timespec>
Timespec sleepTime(int64_t seconds) {
  using Seconds = decltype(Timespec::tv_sec);
  using Nanoseconds = decltype(Timespec::tv_nsec);
  const int64_t wait = seconds > std::numeric_limits<int64_t>::max() / nanosecondsPerSecond
                           ? std::numeric_limits<int64_t>::max()
                           : seconds * nanosecondsPerSecond;
  if (wait / nanosecondsPerSecond > std::numeric_limits<Seconds>::max())
    return {std::numeric_limits<Seconds>::max(),
            static_cast<Nanoseconds>(nanosecondsPerSecond - 1)};
  return {static_cast<Seconds>(wait / nanosecondsPerSecond),
          static_cast<Nanoseconds>(wait % nanosecondsPerSecond)};
}

// One sleep for the whole wait, resumed with the time left when a signal interrupts it.
void sleepSeconds(int64_t seconds) {
  if (seconds <= 0) return;
  timespec left = sleepTime<timespec>(seconds);
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Launchers that ignore SIGCHLD pass that on, and then no child's status can be read. Back
  // to the default, with no handler; the viewer inherits the default too.
  signal(SIGCHLD, SIG_DFL);

  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() != 1 && args.size() != 2) {
    std::puts("Usage: morvane <directory> [rotation_duration]");
    return 1;
  }
  const std::string imagesDir(args[0]);
  int64_t duration = defaultDuration;
  if (args.size() == 2) duration = parseDuration(args[1]);

  if (!findExecutable(viewerName)) {
    std::puts("Warning: feh not found. Please install it to set wallpapers.");
    return 1;
  }

  // Memory that runs out in a pass ends it like any other failure of the step it hit; what
  // that step held is freed by then.
  for (;;) {
    std::string path;  // of the entry picked in this pass
    try {  // the listing is gone before the viewer runs and before the wait, which may be long
      std::vector<std::string> listing;
      if (std::string error = listDirectory(imagesDir, listing); !error.empty()) return fail(error);
      if (listing.empty()) return fail(imagesDir + ": directory is empty");

      std::mt19937_64 generator(static_cast<uint64_t>(wallClockNanoseconds()));
      std::uniform_int_distribution<size_t> pick(0, listing.size() - 1);
      path = entryPath(imagesDir, listing[pick(generator)]);
    } catch (const std::bad_alloc&) {
      return failNoMemory("readdirent", imagesDir.c_str());
    }

    std::optional<std::string> viewer;  // looked up again for every change
    try {
      viewer = findExecutable(viewerName);
      if (!viewer) return fail("exec: \"feh\": executable file not found in $PATH");
      if (std::string error = runViewer(*viewer, path); !error.empty()) return fail(error);
    } catch (const std::bad_alloc&) {
      return viewer ? failNoMemory("fork/exec", viewer->c_str()) : failNoMemory("exec:", "\"feh\"");
    }

    // 0 is a single change; a negative duration, changes back to back (sleepSeconds waits none).
    if (duration == 0) return 0;
    if (duration > 0) malloc_trim(0);  // and its pages go back to the system for the wait
    sleepSeconds(duration);
  }
}
