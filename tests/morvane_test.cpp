// morvane run as a user's shell runs it: exact argv, a private PATH that holds the stand-in
// viewer, HOME and the working directory in a fresh temporary directory.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "emulation.h"
#include "process.h"
#include "tempdir.h"
#include "viewer.h"
#include "xpixels.h"
#include "xserver.h"

namespace {

using namespace std::chrono_literals;
using Argv = std::vector<std::string>;

const std::string usageLine = "Usage: morvane <directory> [rotation_duration]\n";
const std::string warningLine = "Warning: feh not found. Please install it to set wallpapers.\n";
const std::string notFoundLine = "Error:  exec: \"feh\": executable file not found in $PATH\n";

std::string describe(const support::Result& r) {
  return "exit " + std::to_string(r.exitCode) + ", signal " + std::to_string(r.termSignal) +
         (r.timedOut ? ", timed out" : "") + ", stdout [" + r.out + "], stderr [" + r.err + "]";
}

// The number of finished records in a viewer log; safe to call while a viewer is writing one.
size_t callCount(const std::string& log) {
  if (!support::exists(log)) return 0;
  std::string text = "\n" + support::readFile(log);
  size_t count = 0;
  for (size_t at = text.find("\nend\n"); at != std::string::npos; at = text.find("\nend\n", at + 4))
    ++count;
  return count;
}

std::vector<Argv> argvs(const std::string& log) {
  std::vector<Argv> result;
  for (const auto& call : support::readViewerLog(log)) result.push_back(call.argv);
  return result;
}

Argv viewed(const std::string& path) { return {"feh", "--bg-scale", path}; }

// Kills a rotation and whatever it started, and reaps it.
void stop(support::Process& process) {
  kill(-process.pid(), SIGKILL);
  process.wait(5s);
}

// Whether anything opened or read a directory since the watch began.
class DirWatch {
 public:
  explicit DirWatch(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_ACCESS) < 0)
      throw std::runtime_error("inotify " + dir + ": " + strerror(errno));
  }
  DirWatch(const DirWatch&) = delete;
  DirWatch& operator=(const DirWatch&) = delete;
  ~DirWatch() { close(fd_); }
  bool touched() {
    alignas(inotify_event) char buffer[4096];
    return read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_;
};

class morvane : public ::testing::Test {
 protected:
  morvane() { prepare(tmp.path()); }

  // `root`/bin/feh is the stand-in viewer, `root`/pics holds a.jpg, `root`/log takes the
  // viewer's records and is open to everyone, since some cases run as nobody.
  static void prepare(const std::string& root) {
    support::makeRotationFixture(root, "a.jpg");
    support::makeDir(root + "/log", 0777);
  }

  // morvane with `args`, working in `root`, PATH holding only `root`/bin.
  support::Command commandLine(Argv args, const std::string& root, const std::string& log) const {
    support::Command c =
        support::command(MORVANE_PATH, std::move(args),
                         {"PATH=" + root + "/bin", "HOME=" + tmp.path(), "FAKE_VIEWER_LOG=" + log});
    c.cwd = root;
    c.timeout = 5s;
    return c;
  }
  support::Command commandLine(Argv args) const {
    return commandLine(std::move(args), tmp.path(), log());
  }

  std::string log() const { return tmp / "log/calls"; }

  support::TempDir tmp;
};

TEST_F(morvane, SingleChangeHandsTheEntryToTheViewer) {
  support::Result r = support::run(commandLine({"pics"}));
  EXPECT_TRUE(r.exited(0)) << describe(r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(argvs(log()), std::vector<Argv>{viewed("pics/a.jpg")});
}

TEST_F(morvane, WrongArgumentCountPrintsUsageAndLeavesTheDirectoryAlone) {
  DirWatch watch(tmp / "pics");
  for (const Argv& args : {Argv{}, Argv{"pics", "5", "pics"}}) {
    SCOPED_TRACE(args.size());
    support::Result r = support::run(commandLine(args));
    EXPECT_TRUE(r.exited(1)) << describe(r);
    EXPECT_EQ(r.out, usageLine);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(watch.touched());
  EXPECT_EQ(callCount(log()), 0u);

  // The watch does see a run that lists the directory.
  EXPECT_TRUE(support::run(commandLine({"pics"})).exited(0));
  EXPECT_TRUE(watch.touched());
}

TEST_F(morvane, DurationTexts) {
  enum Expect { once, waits, backToBack };
  struct Case {
    std::string text;
    Expect expect;
    std::string wait;  // what each wait asks for, as seconds.nanoseconds
  };
  // The most nanoseconds in 64 bits; where time_t has 32 bits (i386), the most seconds it holds.
  const bool seconds64 = sizeof(time_t) == 8;
  const std::string longest = seconds64 ? "9223372036.854775807" : "2147483647.999999999";
  const auto whole = [&](const std::string& seconds) {
    return seconds64 ? seconds + ".000000000" : longest;
  };
  const Case cases[] = {
      {"abc", once, ""},
      {"0", once, ""},
      {" 5", once, ""},
      {"5s", once, ""},
      {"1.5", once, ""},
      {"", once, ""},
      {"+", once, ""},
      {"+-5", once, ""},
      {"-0", once, ""},
      {"+5", waits, "5.000000000"},
      {"007", waits, "7.000000000"},
      {"2147483647", waits, "2147483647.000000000"},  // the most that 32 bits hold
      {"2147483648", waits, whole("2147483648")},
      {"4294967297", waits, whole("4294967297")},     // not a wait of 1 s where time_t has 32 bits
      {"9223372036", waits, whole("9223372036")},     // the most whole seconds that fit
      {"9223372037", waits, longest},                 // its nanoseconds do not fit 64 bits
      {"1234567890123456789012345", waits, longest},  // beyond 64 bits
      {"-3", backToBack, ""},
      {"-1234567890123456789012345", backToBack, ""},
  };
  // The preload notes each wait that morvane asks for and returns at once, so that no case
  // waits for real; the rotation then shows its next passes at once.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("duration \"" + c.text + "\"");
    const std::string log = tmp / ("log/" + std::to_string(i));
    const std::string sleeps = tmp / ("log/sleeps" + std::to_string(i));
    support::Command command = commandLine({"pics", c.text}, tmp.path(), log);
    for (std::string& setting : support::preloadEnv()) command.env.push_back(setting);
    command.env.push_back("PRELOAD_SLEEP_LOG=" + sleeps);
    support::Process run(command);
    if (c.expect == once) {
      support::Result r = run.wait();
      EXPECT_TRUE(r.exited(0)) << describe(r);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(argvs(log), std::vector<Argv>{viewed("pics/a.jpg")});
      EXPECT_FALSE(support::exists(sleeps)) << support::readFile(sleeps);
      continue;
    }
    // Three passes, and for a wait two of them asked for before the third change.
    EXPECT_TRUE(support::waitFor([&] { return callCount(log) >= 3; }, 5s));
    stop(run);
    std::vector<Argv> calls = argvs(log);
    for (const Argv& argv : calls) EXPECT_EQ(argv, viewed("pics/a.jpg"));
    if (c.expect == backToBack) {
      EXPECT_FALSE(support::exists(sleeps)) << support::readFile(sleeps);
      continue;
    }
    // The wait comes after each change, so there is one per change, or one less when the
    // rotation was stopped between the two.
    std::string asked = support::exists(sleeps) ? support::readFile(sleeps) : "";
    std::string want;
    for (size_t k = 0; k + 1 < calls.size(); ++k) want += c.wait + "\n";
    if (asked != want) {
      EXPECT_EQ(asked, want + c.wait + "\n");
    }
  }
}

TEST_F(morvane, ViewerLookup) {
  // Every case sees the same tree; they differ in PATH and working directory.
  support::makeDir(tmp / "empty");
  support::makeDir(tmp / "here");
  support::installViewer(tmp / "here");
  support::makeDir(tmp / "dirfeh");
  support::makeDir(tmp / "dirfeh/feh");
  support::makeDir(tmp / "plainfeh");
  support::writeFile(tmp / "plainfeh/feh", support::readFile(tmp / "bin/feh"), 0644);
  const std::string at = tmp.path();

  struct Case {
    std::string name;
    std::optional<std::string> path;  // no value: no PATH at all
    std::string cwd;
    std::string dir;
    bool found;
  };
  const Case cases[] = {
      {"no feh anywhere", at + "/empty", "", at + "/pics", false},
      {"no PATH", std::nullopt, "", at + "/pics", false},
      {"empty PATH", "", "", at + "/pics", false},
      {"only in a later entry", at + "/empty:" + at + "/bin", "", at + "/pics", true},
      {"first match in a leading empty entry", ":" + at + "/bin", "here", at + "/pics", false},
      {"first match in a trailing empty entry", at + "/empty:", "here", at + "/pics", false},
      {"first match in .", ".:" + at + "/bin", "here", at + "/pics", false},
      {"first match in a relative name", "here:" + at + "/bin", "", at + "/pics", false},
      {"relative entries without feh", ".::empty:" + at + "/bin", "", at + "/pics", true},
      {"a directory named feh first", at + "/dirfeh:" + at + "/bin", "", at + "/pics", true},
      {"a file named feh without x first", at + "/plainfeh:" + at + "/bin", "", at + "/pics", true},
      {"the warning wins over a missing directory", at + "/empty", "", at + "/missing", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string log = tmp / ("log/" + std::to_string(i));
    support::Command command = commandLine({c.dir}, at, log);
    command.env = {"HOME=" + at, "FAKE_VIEWER_LOG=" + log};
    if (c.path) command.env.push_back("PATH=" + *c.path);
    command.cwd = at + "/" + c.cwd;
    DirWatch watch(tmp / "pics");

    support::Result r = support::run(command);
    if (c.found) {
      EXPECT_TRUE(r.exited(0)) << describe(r);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(argvs(log), std::vector<Argv>{viewed(c.dir + "/a.jpg")});
    } else {
      EXPECT_TRUE(r.exited(1)) << describe(r);
      EXPECT_EQ(r.out, warningLine);
      EXPECT_EQ(callCount(log), 0u);
      EXPECT_FALSE(watch.touched()) << "the directory was looked at";
    }
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(morvane, EveryEntryIsACandidateAndReachesTheViewerIntact) {
  struct Case {
    std::string name;
    std::function<void(const std::string&)> make;
  };
  auto file = [](const std::string& p) { support::writeFile(p, "not a picture"); };
  const Case cases[] = {
      {".hidden", file},
      {"sub", [](const std::string& p) { support::makeDir(p); }},
      {"dangling", [](const std::string& p) { ASSERT_EQ(symlink("nowhere", p.c_str()), 0); }},
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"two  blanks.jpg", file},
      {"new\nline.jpg", file},
      {"-lead.jpg", file},
      {"\xff\xfe not utf-8.jpg", file},
      {"tab\tand \\ and 'quotes\"", file},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Alone in its directory, so that it is the one picked.
    std::string dir = tmp / ("alone" + std::to_string(i));
    support::makeDir(dir);
    cases[i].make(dir + "/" + cases[i].name);
    std::string log = tmp / ("log/" + std::to_string(i));

    support::Result r = support::run(commandLine({dir}, tmp.path(), log));
    EXPECT_TRUE(r.exited(0)) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(argvs(log), std::vector<Argv>{viewed(dir + "/" + cases[i].name)});
  }
}

TEST_F(morvane, PathCleaning) {
  support::makeDir(tmp / "walls");
  support::writeFile(tmp / "walls/a.jpg", "");
  support::makeDir(tmp / "dash");
  support::writeFile(tmp / "dash/-x.jpg", "");
  support::makeDir(tmp / "-dir");
  support::writeFile(tmp / "-dir/a.jpg", "");
  support::makeDir(tmp / "one");
  support::makeDir(tmp / "one/two");
  const std::string at = tmp.path();

  struct Case {
    std::string dir;
    std::string cwd;
    std::string path;
  };
  const Case cases[] = {
      {"./pics/", "", "pics/a.jpg"},
      {"pics/../walls", "", "walls/a.jpg"},
      {"pics/", "", "pics/a.jpg"},
      {"pics//", "", "pics/a.jpg"},
      {".//pics///", "", "pics/a.jpg"},
      {"../walls", "pics", "../walls/a.jpg"},
      {"../../walls", "one/two", "../../walls/a.jpg"},
      {at + "//pics", "", at + "/pics/a.jpg"},
      {"/.." + at + "/pics", "", at + "/pics/a.jpg"},
      {"/../.." + at + "/./pics/", "", at + "/pics/a.jpg"},
      {".", "dash", "./-x.jpg"},
      {"./", "dash", "./-x.jpg"},
      {"-dir", "", "./-dir/a.jpg"},
      {"./-dir/", "", "./-dir/a.jpg"},
      {"pics/../-dir", "", "./-dir/a.jpg"},
      {at + "/-dir", "", at + "/-dir/a.jpg"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("directory \"" + c.dir + "\" in \"" + c.cwd + "\"");
    std::string log = tmp / ("log/" + std::to_string(i));
    support::Command command = commandLine({c.dir}, at, log);
    command.cwd = at + "/" + c.cwd;

    support::Result r = support::run(command);
    EXPECT_TRUE(r.exited(0)) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(argvs(log), std::vector<Argv>{viewed(c.path)});
  }
}

TEST_F(morvane, ViewerGetsNullStdioNoDescriptorsAndOurEnvironmentAndDirectory) {
  support::makeDir(tmp / "here");
  support::writeFile(tmp / "input", "morvane's own stdin\n");
  support::Command command = commandLine({"../pics"});
  command.cwd = tmp / "here";
  command.env.push_back("MARK=two  blanks\nand a newline");
  command.stdinPath = tmp / "input";  // not /dev/null, so that passing it on would show
  // A descriptor that morvane inherits, as from a careless launcher; it must not reach the
  // viewer. A plain child shows that morvane does get it.
  struct Inherited {
    explicit Inherited(int opened) : fd(opened) {}
    Inherited(const Inherited&) = delete;
    Inherited& operator=(const Inherited&) = delete;
    ~Inherited() { close(fd); }
    int fd;
  } inherited{open((tmp / "input").c_str(), O_RDONLY)};
  ASSERT_GE(inherited.fd, 3);
  const std::string fd = "/proc/self/fd/" + std::to_string(inherited.fd);
  support::Result control = support::run(support::command("/bin/readlink", {fd}));
  EXPECT_EQ(control.out, tmp / "input\n") << describe(control);

  support::Result r = support::run(command);
  EXPECT_TRUE(r.exited(0)) << describe(r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::vector<support::ViewerCall> calls = support::readViewerLog(log());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, viewed("../pics/a.jpg"));
  EXPECT_EQ(calls[0].stdinTarget, "/dev/null");
  EXPECT_EQ(calls[0].stdoutTarget, "/dev/null");
  EXPECT_EQ(calls[0].stderrTarget, "/dev/null");
  EXPECT_EQ(calls[0].extraFds, std::vector<std::string>{});
  EXPECT_EQ(calls[0].cwd, tmp / "here");
  EXPECT_EQ(calls[0].env, command.env);
}

TEST_F(morvane, WaitsForTheViewerToEnd) {
  support::Command command = commandLine({"pics"});
  command.env.push_back("FAKE_VIEWER_SLEEP=1");
  auto start = std::chrono::steady_clock::now();
  support::Result r = support::run(command);
  auto took = std::chrono::steady_clock::now() - start;

  EXPECT_TRUE(r.exited(0)) << describe(r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_GE(took, 1s);
  std::vector<support::ViewerCall> calls = support::readViewerLog(log());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(kill(calls[0].pid, 0), -1) << "the viewer outlived morvane";
}

TEST_F(morvane, ViewerFailures) {
  struct Case {
    std::string name;
    std::vector<std::string> env;
    std::string viewer;  // non-empty: bin/feh gets these contents instead of the stand-in
    std::string line;
  };
  const std::string feh = tmp / "bin/feh";
  const Case cases[] = {
      {"status 1", {"FAKE_VIEWER_EXIT=1"}, "", "Error:  exit status 1\n"},
      {"non-zero status", {"FAKE_VIEWER_EXIT=3"}, "", "Error:  exit status 3\n"},
      {"status 255", {"FAKE_VIEWER_EXIT=255"}, "", "Error:  exit status 255\n"},
      {"killed", {"FAKE_VIEWER_SIGNAL=9"}, "", "Error:  signal: killed\n"},
      {"terminated", {"FAKE_VIEWER_SIGNAL=15"}, "", "Error:  signal: terminated\n"},
  };
  // The kernel marks the status only when it did write a core; whether it can depends on the
  // machine (core_pattern, the hard limit), so the stand-in shows it first, in the same place.
  support::Command probe =
      support::command(feh, {}, {"FAKE_VIEWER_CORE=1", "FAKE_VIEWER_SIGNAL=6"});
  probe.cwd = tmp.path();
  const bool cores = support::run(probe).coreDumped;
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A viewer that cannot be executed, told by posix_spawn.
  const std::string& execFailure = support::spawnExecFailureMissing();
  if (execFailure.empty()) {
    all.push_back(
        {"no program", {}, "just text\n", "Error:  fork/exec " + feh + ": exec format error\n"});
    all.push_back({"missing interpreter",
                   {},
                   "#!/nonexistent/sh\n",
                   "Error:  fork/exec " + feh + ": no such file or directory\n"});
  }
#ifndef __SANITIZE_ADDRESS__
  // Memory gone while the viewer's end is told: the preload fails every malloc from then on
  // (AddressSanitizer's operator new does not go through malloc).
  std::vector<std::string> noMemory = support::preloadEnv();
  noMemory.insert(noMemory.end(), {"FAKE_VIEWER_SIGNAL=15", "PRELOAD_NOMEM=spawned"});
  all.push_back({"no memory once the viewer has run", noMemory, "",
                 "Error:  fork/exec " + feh + ": cannot allocate memory\n"});
#endif
  if (cores)
    all.push_back({"aborted with a core dump",
                   {"FAKE_VIEWER_CORE=1", "FAKE_VIEWER_SIGNAL=6"},
                   "",
                   "Error:  signal: aborted (core dumped)\n"});
  const std::string standIn = support::readFile(feh);
  for (const Case& c : all) {
    support::writeFile(feh, c.viewer.empty() ? standIn : c.viewer, 0755);
    // A failure ends a single change and a rotation alike.
    for (const Argv& args : {Argv{"pics"}, Argv{"pics", "-1"}}) {
      SCOPED_TRACE(c.name + " with " + std::to_string(args.size()) + " arguments");
      support::removeAll(log());
      support::Command command = commandLine(args);
      command.env.insert(command.env.end(), c.env.begin(), c.env.end());

      support::Result r = support::run(command);
      EXPECT_TRUE(r.exited(1)) << describe(r);
      EXPECT_EQ(r.out, c.line);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(argvs(log()),
                c.viewer.empty() ? std::vector<Argv>{viewed("pics/a.jpg")} : std::vector<Argv>{});
    }
  }
  std::string leftOut;
  if (!cores)
    leftOut =
        "a core dump cannot be written here (see /proc/sys/kernel/core_pattern and the hard "
        "RLIMIT_CORE), so the \" (core dumped)\" case did not run";
  if (!execFailure.empty())
    leftOut += (leftOut.empty() ? "" : "; ") + execFailure +
               ", so the \"no program\" and \"missing interpreter\" cases did not run";
  if (!leftOut.empty()) GTEST_SKIP() << leftOut;
}

TEST_F(morvane, DirectoryFailures) {
  const std::string at = tmp.path();
  support::writeFile(tmp / "file", "");
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0644), 0);
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = tmp / "sock";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(s);
    ASSERT_EQ(bound, 0);
  }
  // Root reads and searches anything, so these two run unprivileged (as nobody under root).
  support::makeDir(tmp / "unreadable");
  support::writeFile(tmp / "unreadable/a.jpg", "");
  chmod((tmp / "unreadable").c_str(), 0311);
  support::makeDir(tmp / "unsearchable");
  support::writeFile(tmp / "unsearchable/a.jpg", "");
  chmod((tmp / "unsearchable").c_str(), 0644);
  support::makeDir(tmp / "nothing");

  struct Case {
    std::string dir;
    bool unprivileged;
    std::string line;       // empty: the change succeeds
    std::string preload{};  // set: PRELOAD_READDIR takes this value
  };
  const Case cases[] = {
      {"missing", false, "Error:  open missing: no such file or directory\n"},
      {"file", false, "Error:  readdirent file: not a directory\n"},
      {"file/pics", false, "Error:  open file/pics: not a directory\n"},
      {"fifo", false, "Error:  readdirent fifo: not a directory\n"},
      {"sock", false, "Error:  readdirent sock: not a directory\n"},
      {"/dev/null", false, "Error:  readdirent /dev/null: not a directory\n"},
      {"nothing", false, "Error:  nothing: directory is empty\n"},
      {"unreadable", true, "Error:  open unreadable: permission denied\n"},
      {"unsearchable", true, "Error:  lstat unsearchable/a.jpg: permission denied\n"},
      // A read that fails part way, after the directory's first entry.
      {"pics", false, "Error:  readdirent pics: input/output error\n", "eio"},
      // The unprivileged user can run the viewer and have it recorded, so the cases above
      // prove something.
      {"pics", true, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.dir + (c.unprivileged ? " unprivileged" : "") +
                 (c.preload.empty() ? "" : " " + c.preload));
    std::string log = tmp / ("log/" + std::to_string(i));
    support::Command command = commandLine({c.dir}, at, log);
    if (!c.preload.empty()) {
      for (std::string& setting : support::preloadEnv()) command.env.push_back(setting);
      command.env.push_back("PRELOAD_READDIR=" + c.preload);
    }
    if (c.unprivileged) {
      const std::string why = support::runUnprivileged(command, at);
      if (!why.empty()) GTEST_SKIP() << why;
    }
    support::Result r = support::run(command);
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    if (c.line.empty()) {
      EXPECT_TRUE(r.exited(0)) << describe(r);
      EXPECT_EQ(argvs(log), std::vector<Argv>{viewed("pics/a.jpg")});
    } else {
      EXPECT_TRUE(r.exited(1)) << describe(r);
      EXPECT_EQ(callCount(log), 0u);
    }
  }
}

TEST_F(morvane, EntryRemovedWhileTheDirectoryIsListedIsSkipped) {
  // Thousands of entries, removed while morvane lists them: it reads names in batches, so some
  // that it has read are gone by the time it examines them, and reporting them as lstat errors
  // fails here nearly every run. Entry 0 stays, so there is always something to pick.
  constexpr int entries = 4000;
  support::makeDir(tmp / "churn");
  for (int i = 0; i < entries; ++i) support::writeFile(tmp / ("churn/" + std::to_string(i)), "");
  std::atomic<bool> removing{true};
  std::thread remover([&] {
    for (int i = entries - 1; i > 0; --i) unlink((tmp / ("churn/" + std::to_string(i))).c_str());
    removing = false;
  });
  int runs = 0;
  while (removing || runs == 0) {
    support::Result r = support::run(commandLine({"churn"}));
    ++runs;
    EXPECT_TRUE(r.exited(0)) << describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    if (!r.exited(0)) break;
  }
  remover.join();
  EXPECT_EQ(callCount(log()), static_cast<size_t>(runs));
}

TEST_F(morvane, FailuresInALaterPassOfARotation) {
  struct Case {
    std::string name;
    std::function<void(const std::string& root)> change;
    std::string line;
  };
  const Case cases[] = {
      {"viewer gone from PATH",
       [](const std::string& root) { unlink((root + "/bin/feh").c_str()); }, notFoundLine},
      {"directory removed", [](const std::string& root) { support::removeAll(root + "/pics"); },
       "Error:  open pics: no such file or directory\n"},
      {"directory emptied", [](const std::string& root) { unlink((root + "/pics/a.jpg").c_str()); },
       "Error:  pics: directory is empty\n"},
      {"directory replaced by a file",
       [](const std::string& root) {
         support::removeAll(root + "/pics");
         support::writeFile(root + "/pics", "");
       },
       "Error:  readdirent pics: not a directory\n"},
      // Renamed away, the directory lives on under another name: the next pass must look the
      // name up again, not list what it had open.
      {"directory renamed away, a file in its place",
       [](const std::string& root) {
         ASSERT_EQ(rename((root + "/pics").c_str(), (root + "/old").c_str()), 0);
         support::writeFile(root + "/pics", "not a directory");
       },
       "Error:  readdirent pics: not a directory\n"},
      {"directory renamed away, a FIFO in its place",
       [](const std::string& root) {
         ASSERT_EQ(rename((root + "/pics").c_str(), (root + "/old").c_str()), 0);
         ASSERT_EQ(mkfifo((root + "/pics").c_str(), 0644), 0);
       },
       "Error:  readdirent pics: not a directory\n"},
      {"directory renamed away, a symbolic link loop in its place",
       [](const std::string& root) {
         ASSERT_EQ(rename((root + "/pics").c_str(), (root + "/old").c_str()), 0);
         ASSERT_EQ(symlink("loop", (root + "/pics").c_str()), 0);
         ASSERT_EQ(symlink("pics", (root + "/loop").c_str()), 0);
       },
       "Error:  open pics: too many levels of symbolic links\n"},
  };
  // All at once, each in its own directory, so that they share one wait of a second.
  std::vector<std::unique_ptr<support::Process>> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string root = tmp / ("case" + std::to_string(i));
    prepare(root);
    runs.push_back(
        std::make_unique<support::Process>(commandLine({"pics", "1"}, root, root + "/log/calls")));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string root = tmp / ("case" + std::to_string(i));
    ASSERT_TRUE(support::waitFor([&] { return callCount(root + "/log/calls") == 1; }, 5s));
    cases[i].change(root);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string root = tmp / ("case" + std::to_string(i));
    support::Result r = runs[i]->wait();
    EXPECT_TRUE(r.exited(1)) << describe(r);
    EXPECT_EQ(r.out, cases[i].line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(argvs(root + "/log/calls"), std::vector<Argv>{viewed("pics/a.jpg")});
  }
}

// A viewer that never ends holds the pass: no second change, no line, until it is killed;
// then the pass fails with the signal's description.
TEST_F(morvane, HungViewerHoldsThePassUntilKilled) {
  struct Case {
    int signal;
    const char* line;
  };
  for (const Case& test :
       {Case{SIGKILL, "Error:  signal: killed\n"}, Case{SIGTERM, "Error:  signal: terminated\n"}}) {
    SCOPED_TRACE(test.line);
    const std::string root = tmp / ("signal" + std::to_string(test.signal));
    const std::string log = root + "/log/calls";
    prepare(root);
    support::Command command = commandLine({"pics", "-1"}, root, log);
    command.env.push_back("FAKE_VIEWER_SLEEP=3600");
    support::Process rotation(command);
    ASSERT_TRUE(support::waitFor([&] { return callCount(log) >= 1; }, 10s));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(rotation.running());
    const auto calls = support::readViewerLog(log);
    ASSERT_EQ(calls.size(), 1u);

    ASSERT_EQ(kill(calls[0].pid, test.signal), 0);
    const support::Result r = rotation.wait(5s);
    EXPECT_EQ(r.out, test.line);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.exited(1)) << describe(r);
    EXPECT_EQ(callCount(log), 1u);
  }
}

// The rotator's line cannot be written (standard output closed, or the full device): its status
// still tells the failure, and it neither hangs nor prints anything elsewhere.
TEST_F(morvane, StatusHoldsWhenStandardOutputFails) {
  struct Case {
    const char* what;
    Argv args;
    bool viewerOnPath;
    int status;
    size_t calls;
  };
  const Case cases[] = {
      {"usage", {}, true, 1, 0},
      {"warning", {"pics"}, false, 1, 0},
      {"open error", {"missing"}, true, 1, 0},
      {"readdirent error", {"pics/a.jpg"}, true, 1, 0},
      {"viewer failure", {"pics"}, true, 1, 1},
      {"single change", {"pics"}, true, 0, 1},
  };
  int n = 0;
  for (const bool closed : {true, false}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.what) + (closed ? ", stdout closed" : ", stdout /dev/full"));
      const std::string root = tmp / ("case" + std::to_string(n++));
      const std::string log = root + "/log/calls";
      prepare(root);
      support::Command command = commandLine(test.args, root, log);
      if (test.status == 1 && test.calls == 1) command.env.push_back("FAKE_VIEWER_EXIT=4");
      if (!test.viewerOnPath) command.env[0] = "PATH=/nonexistent";
      if (closed)
        command.closeStdout = true;
      else
        command.stdoutPath = "/dev/full";
      const support::Result r = support::run(command);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(r.exited(test.status)) << describe(r);
      const auto calls = support::readViewerLog(log);
      ASSERT_EQ(calls.size(), test.calls);
      if (!calls.empty()) {
        EXPECT_EQ(calls[0].stdoutTarget, "/dev/null");
      }
    }
  }
}

// Launchers and hotkey daemons that ignore SIGCHLD so as never to collect zombies pass that on
// to what they start; morvane must still read the viewer's status.
TEST_F(morvane, StartedWithSigchldIgnored) {
  struct Case {
    std::string name;
    Argv args;
    std::vector<std::string> env;
    int status;  // -1: a rotation, stopped once it has made several changes
    std::string line;
  };
  const Case cases[] = {
      {"single change", {"pics"}, {}, 0, ""},
      {"viewer status", {"pics"}, {"FAKE_VIEWER_EXIT=4"}, 1, "Error:  exit status 4\n"},
      {"viewer killed", {"pics"}, {"FAKE_VIEWER_SIGNAL=15"}, 1, "Error:  signal: terminated\n"},
      {"rotation", {"pics", "-1"}, {}, -1, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string log = tmp / ("log/" + std::to_string(i));
    support::Command command = commandLine(c.args, tmp.path(), log);
    command.env.insert(command.env.end(), c.env.begin(), c.env.end());
    // Not `= {SIGCHLD}`: GCC 14 with the sanitizers takes that one-element assignment for a
    // copy past the end of the list (-Warray-bounds), a false positive.
    command.ignoredSignals.push_back(SIGCHLD);
    support::Process run(command);
    support::Result r;
    if (c.status < 0) {
      EXPECT_TRUE(support::waitFor([&] { return callCount(log) >= 3; }, 5s));
      EXPECT_TRUE(run.running());
      kill(-run.pid(), SIGKILL);
      r = run.wait(5s);
      EXPECT_EQ(r.termSignal, SIGKILL) << describe(r);
      EXPECT_GE(callCount(log), 3u);
    } else {
      r = run.wait();
      EXPECT_TRUE(r.exited(c.status)) << describe(r);
      EXPECT_EQ(argvs(log), std::vector<Argv>{viewed("pics/a.jpg")});
    }
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    for (const Argv& argv : argvs(log)) EXPECT_EQ(argv, viewed("pics/a.jpg"));
  }
}

// Makes `dir` with 30,000 names of 236 bytes, about 9 MB in a listing; returns their common stem.
std::string makeBigDirectory(const std::string& dir) {
  support::makeDir(dir);
  std::string stem(230, 'n');
  const std::string prefix = dir + "/" + stem;
  for (int i = 0; i < 30000; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%06d", i);
    support::writeFile(prefix + number, "");
  }
  return stem;
}

// `ulimit -v` over a directory whose listing needs more than that: one line and status 1, in
// the first pass or a later one, never an abort.
TEST_F(morvane, AddressSpaceTooSmallForTheListing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory at start, far beyond these limits";
#endif
  if (const std::string& why = support::addressSpaceLimitMissing(); !why.empty())
    GTEST_SKIP() << why;
  // The listing of big takes about 9 MB, over the tight limit whatever the program itself
  // needs; the stand-in viewer runs within it.
  constexpr rlim_t tight = 8 << 20;
  constexpr rlim_t roomy = 256 << 20;
  const std::string stem = makeBigDirectory(tmp / "big");

  struct Case {
    std::string name;
    rlim_t limit;
    std::string line;  // empty: the change succeeds
  };
  const Case cases[] = {
      {"tight", tight, "Error:  readdirent big: cannot allocate memory\n"},
      {"roomy", roomy, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string log = tmp / ("log/" + std::to_string(i));
    support::Command command = commandLine({"big"}, tmp.path(), log);
    command.addressSpace = c.limit;
    support::Result r = support::run(command);
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    if (c.line.empty()) {
      EXPECT_TRUE(r.exited(0)) << describe(r);
      std::vector<Argv> calls = argvs(log);
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].at(2).substr(0, 4 + stem.size()), "big/" + stem);
    } else {
      EXPECT_TRUE(r.exited(1)) << describe(r);
      EXPECT_EQ(callCount(log), 0u);
    }
  }

  // A later pass: the first lists one entry and changes the wallpaper under the tight limit,
  // then the big directory takes the small one's place.
  support::Command command = commandLine({"pics", "1"});
  command.addressSpace = tight;
  support::Process rotation(command);
  ASSERT_TRUE(support::waitFor([&] { return callCount(log()) == 1; }, 5s));
  ASSERT_EQ(rename((tmp / "pics").c_str(), (tmp / "small").c_str()), 0);
  ASSERT_EQ(rename((tmp / "big").c_str(), (tmp / "pics").c_str()), 0);
  support::Result r = rotation.wait();
  EXPECT_TRUE(r.exited(1)) << describe(r);
  EXPECT_EQ(r.out, "Error:  readdirent pics: cannot allocate memory\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(argvs(log()), std::vector<Argv>{viewed("pics/a.jpg")});
}

// A rotation gives the memory of its listing back to the system for the wait: asleep after a
// pass over a big directory, it is no bigger than after a pass over one entry.
TEST_F(morvane, WaitAfterABigListingHoldsNoMoreMemoryThanAfterASmallOne) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer holds freed memory in its quarantine";
#endif
  // The wait is seen in /proc/PID/syscall.
  if (const std::string& why = support::procSyscallMissing(); !why.empty()) GTEST_SKIP() << why;
  makeBigDirectory(tmp / "big");
  // Resident kB once the rotation sleeps in its wait.
  auto residentWhileWaiting = [&](const std::string& dir) -> long {
    const std::string log = tmp / ("log/" + dir);
    support::Process rotation(commandLine({dir, "3600"}, tmp.path(), log));
    const std::string proc = "/proc/" + std::to_string(rotation.pid());
    const std::string sleeping = std::to_string(SYS_clock_nanosleep) + " ";
    const bool waiting = support::waitFor(
        [&] {
          return callCount(log) == 1 &&
                 support::readFile(proc + "/syscall").rfind(sleeping, 0) == 0;
        },
        20s);
    const std::string status = support::readFile(proc + "/status");
    stop(rotation);
    EXPECT_TRUE(waiting) << dir;
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
  };
  const long small = residentWhileWaiting("pics");
  const long big = residentWhileWaiting("big");
  ASSERT_GT(small, 0);
  EXPECT_LT(big, small + 1024) << "kB resident while waiting, against " << small;
}

TEST_F(morvane, RotationWaitsBetweenChangesAndLeavesNothingBehind) {
  support::Process run(commandLine({"pics", "1"}));
  ASSERT_TRUE(support::waitFor([&] { return callCount(log()) == 1; }, 5s));
  const int viewer = support::readViewerLog(log())[0].pid;

  // Between changes: alive, the viewer reaped (a zombie keeps its /proc entry), and the
  // directory closed.
  EXPECT_TRUE(
      support::waitFor([&] { return !support::exists("/proc/" + std::to_string(viewer)); }, 900ms))
      << "viewer " << viewer << " not reaped";
  EXPECT_TRUE(run.running());
  std::string fds = "/proc/" + std::to_string(run.pid()) + "/fd";
  if (DIR* dir = opendir(fds.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      char target[4096];
      ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
      if (n > 0) {
        EXPECT_NE(std::string(target, static_cast<size_t>(n)), tmp / "pics") << entry->d_name;
      }
    }
    closedir(dir);
  }

  ASSERT_TRUE(support::waitFor([&] { return callCount(log()) == 2; }, 5s));
  // The viewers' own start times, so that a late look at the log cannot shorten the gap.
  auto calls = support::readViewerLog(log());
  EXPECT_GE(calls[1].started - calls[0].started, 1s);
  EXPECT_TRUE(run.running());
  stop(run);
  EXPECT_EQ(argvs(log()), (std::vector<Argv>{viewed("pics/a.jpg"), viewed("pics/a.jpg")}));
}

TEST_F(morvane, PicksUniformlyAmongAllEntries) {
  support::makeDir(tmp / "three");
  for (const char* name : {"a", "b", "c"})
    support::writeFile(tmp / (std::string("three/") + name), "");
  // 600 runs, ten at a time: a fair pick gives each entry 200 on average with a standard
  // deviation of 11.5, so a count outside 200 +- 70 (six deviations) has a chance below 1e-8.
  // A pick that never reaches the last entry, favours one, or is seeded by the second (and so
  // repeats itself across a burst of runs) falls far outside.
  constexpr int runs = 600;
  for (int done = 0; done < runs; done += 10) {
    std::vector<std::unique_ptr<support::Process>> batch;
    batch.reserve(10);
    for (int i = 0; i < 10; ++i)
      batch.push_back(std::make_unique<support::Process>(commandLine({"three"})));
    for (auto& process : batch) ASSERT_TRUE(process->wait().exited(0));
  }
  std::map<std::string, int> counts;
  for (const Argv& argv : argvs(log())) ++counts[argv.at(2)];
  EXPECT_EQ(counts.size(), 3u) << "picked something other than the three entries";
  for (const char* name : {"three/a", "three/b", "three/c"}) {
    EXPECT_GE(counts[name], 130) << name;
    EXPECT_LE(counts[name], 270) << name;
  }
}

TEST_F(morvane, PickDependsOnlyOnTheClockAndTheNamesInByteOrder) {
  // With the wall clock pinned, a pick is fixed by the number of entries: it must be the same
  // whichever order the directory returns them in (the preload reverses it), and stand at the
  // same place of the byte-ordered listing for other names. Upper case sorts before lower in
  // bytes, so an order by locale or without case puts "mixed" differently.
  const std::vector<std::string> lower = {"a", "b", "c", "d"};
  const std::vector<std::string> mixed = {"B", "C", "a", "d"};  // in byte order
  support::makeDir(tmp / "lower");
  support::makeDir(tmp / "mixed");
  for (const std::string& name : lower) support::writeFile(tmp / ("lower/" + name), "");
  for (const char* name : {"d", "a", "C", "B"})
    support::writeFile(tmp / (std::string("mixed/") + name), "");

  auto pick = [&](const std::string& dir, long long clock, bool reverse) {
    const std::string log = tmp / ("log/" + dir + std::to_string(clock) + (reverse ? "r" : ""));
    support::Command command = commandLine({dir}, tmp.path(), log);
    for (std::string& setting : support::preloadEnv()) command.env.push_back(setting);
    command.env.push_back("PRELOAD_CLOCK_NS=" + std::to_string(clock));
    if (reverse) command.env.push_back("PRELOAD_READDIR=reverse");
    support::Result r = support::run(command);
    EXPECT_TRUE(r.exited(0)) << describe(r);
    std::vector<Argv> calls = argvs(log);
    return calls.size() == 1 ? calls[0].at(2).substr(dir.size() + 1) : std::string("?");
  };
  auto rank = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  std::set<long> ranks;
  for (long long clock = 1'766'000'000'000'000'000;
       ranks.size() < 4 && clock < 1'766'000'000'000'000'040; ++clock) {
    SCOPED_TRACE("clock " + std::to_string(clock));
    const std::string first = pick("lower", clock, false);
    EXPECT_EQ(pick("lower", clock, true), first);
    const std::string other = pick("mixed", clock, false);
    EXPECT_EQ(pick("mixed", clock, true), other);
    EXPECT_EQ(rank(mixed, other), rank(lower, first)) << first << " and " << other;
    ranks.insert(rank(lower, first));
  }
  // The clock does drive the pick: every entry was picked for some clock.
  EXPECT_EQ(ranks.size(), 4u);
}

TEST_F(morvane, RealFehSetsTheRootWindow) {
  // A solid colour as a binary PPM, which feh reads without help.
  const uint8_t red = 0x2a, green = 0x7f, blue = 0xd4;
  std::string ppm = "P6\n16 16\n255\n";
  for (int i = 0; i < 16 * 16; ++i)
    ppm += {static_cast<char>(red), static_cast<char>(green), static_cast<char>(blue)};
  support::makeDir(tmp / "solid");
  support::writeFile(tmp / "solid/colour.ppm", ppm);
  const uint32_t colour = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
  const std::string display = support::xserver().display();
  ASSERT_NE(support::rootImage(display).at(0, 0), colour);

  support::Command command = support::command(
      MORVANE_PATH, {"solid"}, {"PATH=/usr/bin:/bin", "HOME=" + tmp.path(), "DISPLAY=" + display});
  command.cwd = tmp.path();
  support::Result r = support::run(command);
  EXPECT_TRUE(r.exited(0)) << describe(r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  support::Image root = support::rootImage(display);
  ASSERT_EQ(root.width, 640);
  ASSERT_EQ(root.height, 480);
  size_t wrong = 0;
  for (uint32_t pixel : root.rgb) wrong += pixel != colour;
  EXPECT_EQ(wrong, 0u) << "pixel (0,0) is " << std::hex << root.at(0, 0);
}

}  // namespace
