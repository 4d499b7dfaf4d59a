#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "desktop.h"
#include "emulation.h"
#include "process.h"
#include "tempdir.h"
#include "util.h"
#include "windows.h"
#include "xserver.h"

using support::hexId;
using namespace std::chrono_literals;

// Set by a test to make the next allocation of the code under test fail.
static bool failNextMalloc = false;

// The linker's --wrap names: calls to malloc reach __wrap_malloc, which calls the real one.
extern "C" void* __real_malloc(size_t size);   // NOLINT(bugprone-reserved-identifier)
extern "C" void* __wrap_malloc(size_t size) {  // NOLINT(bugprone-reserved-identifier)
  if (failNextMalloc) {
    failNextMalloc = false;
    return nullptr;
  }
  return __real_malloc(size);
}

namespace {

const std::string queltPath = QUELT_PATH;
const std::string usageLine = "usage: " + queltPath + " [-h] [bmiowhxy] <wid>\n";
// No server listens there: a program that tries to connect fails loudly.
const std::string noDisplay = ":4999";

std::string display() { return support::xserver().display(); }

// What a run showed, compared as a whole so that a failure prints all of it.
struct Outcome {
  std::string out;
  std::string err;
  int status = 0;  // the exit status; 128 + signal when a signal ended it, -1 on a time-out
  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "{out \"" << o.out << "\", err \"" << o.err << "\", status " << o.status << "}";
  }
};

Outcome outcome(const support::Result& r) {
  return {r.out, r.err, r.timedOut ? -1 : r.termSignal ? 128 + r.termSignal : r.exitCode};
}

support::Command command(std::vector<std::string> args, const std::string& displayName) {
  return support::command(queltPath, std::move(args), {"DISPLAY=" + displayName});
}

Outcome run(std::vector<std::string> args, const std::string& displayName = display()) {
  return outcome(support::run(command(std::move(args), displayName)));
}

std::string noWindow(uint32_t id, const std::string& program = "quelt") {
  return program + ": " + hexId(id) + ": no such window\n";
}

// A client holding windows of every state that quelt tells apart; they live as long as it.
class quelt : public testing::Test {
 protected:
  support::Windows x{display()};
  const xcb_window_t root = x.root();
  // Mapped, left of and above the root's origin, with a border.
  const xcb_window_t placed = x.create(root, {-20, -30, 640, 480, 3});
  // Mapped inside `placed`, so its position is relative to that.
  const xcb_window_t child = x.create(placed, {-5, 12, 20, 10, 4});
  const xcb_window_t unmapped = x.create(root, {10, 20, 100, 50, 0});
  const xcb_window_t hiddenParent = x.create(root, {0, 0, 300, 200, 0});
  const xcb_window_t inHidden = x.create(hiddenParent, {5, 7, 30, 40, 1});
  const xcb_window_t popup = x.create(root, {100, 100, 50, 60, 2}, true);
  const xcb_window_t hiddenPopup = x.create(root, {1, 2, 3, 4, 5}, true);
  // The far ends of each field's range: x and y are signed, the sizes are not.
  const xcb_window_t extreme = x.create(root, {-32768, 32767, 40000, 65535, 32767});
  const xcb_window_t gone = x.create(root, {0, 0, 10, 10, 0});

  void SetUp() override {
    // No window manager on the private server: a mapped top-level is viewable at once.
    for (xcb_window_t w : {placed, child, inHidden, popup, extreme}) x.map(w);
    x.destroy(gone);
  }
};

// ---- the letters ---------------------------------------------------------------------------

TEST_F(quelt, EachLetterAlonePrintsItsValueAndANewline) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"b", "3\n"},   {"h", "480\n"}, {"w", "640\n"},
      {"x", "-20\n"}, {"y", "-30\n"}, {"i", hexId(placed) + "\n"},
  };
  for (const auto& [letters, printed] : cases) {
    SCOPED_TRACE(letters);
    EXPECT_EQ(run({letters, hexId(placed)}), (Outcome{printed, "", 0}));
  }
}

TEST_F(quelt, LettersPrintInTheirOrderSeparatedByBlanks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"xywhbi", "-20 -30 640 480 3 " + hexId(placed) + "\n"},
      {"ibhwyx", hexId(placed) + " 3 480 640 -30 -20\n"},
      {"wh", "640 480\n"},
      {"ww", "640 640\n"},  // a repeated letter is asked again
      {"hwhh", "480 640 480 480\n"},
      {"ii", hexId(placed) + " " + hexId(placed) + "\n"},
  };
  for (const auto& [letters, printed] : cases) {
    SCOPED_TRACE(letters);
    EXPECT_EQ(run({letters, hexId(placed)}), (Outcome{printed, "", 0}));
  }
}

TEST_F(quelt, OneLinePerWindowInTheOrderOfTheArguments) {
  EXPECT_EQ(
      run({"xywhb", hexId(placed), hexId(child), hexId(unmapped), hexId(root), hexId(placed)}),
      (Outcome{"-20 -30 640 480 3\n"
               "-5 12 20 10 4\n"
               "10 20 100 50 0\n"
               "0 0 640 480 0\n"
               "-20 -30 640 480 3\n",
               "", 0}));
}

TEST_F(quelt, SignedPositionsAndUnsignedSizesAtTheEndsOfTheirRange) {
  EXPECT_EQ(run({"xywhb", hexId(extreme)}), (Outcome{"-32768 32767 40000 65535 32767\n", "", 0}));
}

// ---- m and o: the answer is the exit status, and the run ends where the letter stands --------

TEST_F(quelt, MappedAndOverrideRedirectAnswerByStatus) {
  struct Case {
    const char* name;
    xcb_window_t window;
    int m, o;  // the exit statuses: 0 for yes
  };
  const std::vector<Case> cases = {
      {"placed", placed, 0, 1},     {"child", child, 0, 1},
      {"root", root, 0, 1},         {"unmapped", unmapped, 1, 1},
      {"inHidden", inHidden, 1, 1},  // mapped, but its parent is not
      {"popup", popup, 0, 0},       {"hiddenPopup", hiddenPopup, 1, 0},
      {"gone", gone, 1, 1},         {"zero", 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run({"m", hexId(c.window)}), (Outcome{"", "", c.m}));
    EXPECT_EQ(run({"o", hexId(c.window)}), (Outcome{"", "", c.o}));
  }
}

TEST_F(quelt, MappedAndOverrideRedirectEndTheRunMidLine) {
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  const std::vector<Case> cases = {
      {{"wm", hexId(placed)}, {"640 ", "", 0}},
      {{"xm", hexId(unmapped)}, {"10 ", "", 1}},
      {{"wo", hexId(popup)}, {"50 ", "", 0}},
      {{"who", hexId(placed)}, {"640 480 ", "", 1}},
      {{"im", "2a"}, {"0x0000002a ", "", 1}},
      // Nothing after the letter is handled: not the rest of the letters, not later windows.
      {{"mw", hexId(gone)}, {"", "", 1}},
      {{"mz", hexId(placed)}, {"", "", 0}},
      {{"wm", hexId(placed), "0"}, {"640 ", "", 0}},
      {{"wo", hexId(placed), hexId(popup)}, {"640 ", "", 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(run(c.args), c.want);
  }
}

// ---- usage ---------------------------------------------------------------------------------

TEST(queltArgs, DashHOrNoArgumentPrintsUsageWithoutConnecting) {
  // The display does not exist, so a connection attempt would end in its own message.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"-h"}, {"-help"}, {"-hx"}, {"-hw", "1"}, {"-h", "w", "1"}, {"-h", ""},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(run(args, noDisplay), (Outcome{"", usageLine, 1}));
  }
  // Only the two characters "-h" count.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-x"}, {"h"}, {"-", "1"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(run(args, noDisplay), (Outcome{"", "quelt: unable connect to the X server\n", 1}));
  }
}

TEST_F(quelt, LetterOutsideTheTableEndsWithUsageAfterWhatWasPrinted) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {{"wz", hexId(placed)}, "640 "},
      {{"whz", hexId(placed), hexId(child)}, "640 480 "},
      {{"zw", hexId(placed)}, ""},
      {{"W", hexId(placed)}, ""},
      {{"w h", hexId(placed)}, "640 "},
      {{"z", "0"}, ""},  // the letter is found before the window is asked anything
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(run(c.args), (Outcome{c.printed, usageLine, 1}));
  }
}

// ---- one argument: does the window exist -----------------------------------------------------

TEST_F(quelt, OneArgumentAnswersWhetherTheWindowExists) {
  const std::vector<std::pair<std::string, int>> cases = {
      {hexId(placed), 0},
      {hexId(unmapped), 0},
      {hexId(inHidden), 0},
      {hexId(root), 0},
      {"  +0X" + hexId(popup).substr(2) + "junk", 0},
      {hexId(gone), 1},
      {"0", 1},
      {"wh", 1},  // read as the id 0
  };
  for (const auto& [arg, status] : cases) {
    SCOPED_TRACE(arg);
    EXPECT_EQ(run({arg}), (Outcome{"", "", status}));
  }
}

// ---- reading window ids ----------------------------------------------------------------------

TEST(queltArgs, WindowIdsReadAsHexadecimalInEveryFormStrtoulAccepts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2a", "0x0000002a"},
      {"2A", "0x0000002a"},
      {" \t\n2a", "0x0000002a"},
      {"+2a", "0x0000002a"},
      {"-2a", "0xffffffd6"},
      {"-0x1", "0xffffffff"},
      {"0x2a", "0x0000002a"},
      {"0X2A", "0x0000002a"},
      {"2azz", "0x0000002a"},
      {"2a 3", "0x0000002a"},
      {"0x", "0x00000000"},
      {"zz", "0x00000000"},
      {"", "0x00000000"},
      {"- 2a", "0x00000000"},
      {"123456789a", "0x3456789a"},  // over 32 bits: the low 32 bits
      {"-123456789a", "0xcba98766"},
      {"100000000", "0x00000000"},
      {"1ffffffffffffffff", "0xffffffff"},  // over 64 bits: strtoul's largest value
      {"-123456789abcdef0123", "0xffffffff"},
  };
  std::vector<std::string> args = {"i"};
  std::string printed;
  for (const auto& [arg, id] : cases) {
    args.push_back(arg);
    printed += id + "\n";
  }
  // i asks the server nothing, so none of these needs to exist.
  EXPECT_EQ(run(args), (Outcome{printed, "", 0}));
}

TEST_F(quelt, AnIdInAnyFormNamesTheSameWindow) {
  const std::string digits = hexId(placed).substr(2);
  EXPECT_EQ(run({"wh", " +0X" + digits + "!", "0x" + digits, digits}),
            (Outcome{"640 480\n640 480\n640 480\n", "", 0}));
}

// ---- failures --------------------------------------------------------------------------------

TEST(queltArgs, NoServerEndsEveryRunThatNeedsOneWithTheConnectionMessage) {
  const std::string message = "quelt: unable connect to the X server\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"wh", "1"}, {"i", "2a"}, {"1"}, {"", "1"}, {"z", "1"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(run(args, noDisplay), (Outcome{"", message, 1}));
    EXPECT_EQ(outcome(support::run(support::command(queltPath, args, {}))),
              (Outcome{"", message, 1}))
        << "without DISPLAY";
  }
}

TEST_F(quelt, AWindowWithoutGeometryEndsTheRunAfterWhatWasPrinted) {
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  const std::vector<Case> cases = {
      {{"w", "0"}, {"", noWindow(0), 1}},
      {{"x", hexId(gone)}, {"", noWindow(gone), 1}},
      {{"b", "2a"}, {"", noWindow(0x2a), 1}},
      {{"iw", hexId(gone)}, {hexId(gone) + " ", noWindow(gone), 1}},
      {{"wh", hexId(placed), "0", hexId(child)}, {"640 480\n", noWindow(0), 1}},
      // i alone asks nothing, so it does not notice.
      {{"i", "0"}, {"0x00000000\n", "", 0}},
      {{"i", hexId(gone)}, {hexId(gone) + "\n", "", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), c.want);
  }
}

TEST_F(quelt, EmptyLetterStringConnectsAndPrintsNothing) {
  EXPECT_EQ(run({"", hexId(placed), "0"}), (Outcome{"", "", 0}));
  EXPECT_EQ(run({"", hexId(placed)}, noDisplay),
            (Outcome{"", "quelt: unable connect to the X server\n", 1}));
}

TEST_F(quelt, ProgramStartedThroughAPathWithDirectories) {
  support::TempDir dir;
  support::makeDir(dir / "tools");
  support::makeDir(dir / "tools/bin");
  ASSERT_EQ(symlink(queltPath.c_str(), (dir / "tools/bin/qq").c_str()), 0) << strerror(errno);
  auto started = [&](std::vector<std::string> args, const std::string& displayName) {
    auto c = command(std::move(args), displayName);
    c.cwd = dir.path();
    c.program = c.argv[0] = "./tools/bin/qq";
    return outcome(support::run(c));
  };
  const std::string usage = "usage: ./tools/bin/qq [-h] [bmiowhxy] <wid>\n";
  EXPECT_EQ(started({"-h"}, noDisplay), (Outcome{"", usage, 1}));
  EXPECT_EQ(started({"wz", hexId(placed)}, display()), (Outcome{"640 ", usage, 1}));
  EXPECT_EQ(started({"w", "0"}, display()), (Outcome{"", noWindow(0, "qq"), 1}));
  EXPECT_EQ(started({"w", "0"}, noDisplay),
            (Outcome{"", "qq: unable connect to the X server\n", 1}));
}

// A failed write to standard output is a failure, not a success.
TEST_F(quelt, FailedWriteToStdoutEndsWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    bool closed;  // stdout closed, else the full device
    Outcome want;
  };
  const std::string full = "quelt: stdout: No space left on device\n";
  const std::string closed = "quelt: stdout: Bad file descriptor\n";
  const std::vector<Case> cases = {
      {{"w", hexId(placed)}, false, {"", full, 1}},
      {{"w", hexId(placed)}, true, {"", closed, 1}},
      {{"wh", hexId(placed), hexId(child)}, false, {"", full, 1}},
      {{"xywhbi", hexId(placed), hexId(child)}, false, {"", full, 1}},
      {{"xywhbi", hexId(placed), hexId(child)}, true, {"", closed, 1}},
      // An id printed without asking the server fails the same way.
      {{"i", "2a"}, false, {"", full, 1}},
      {{"i", "2a"}, true, {"", closed, 1}},
      // More than a buffer's worth, so that it is written while the connection is open.
      {{std::string(1000, 'i'), "2a"}, false, {"", full, 1}},
      {{std::string(1000, 'i') + "w", hexId(placed)}, true, {"", closed, 1}},
      {{"wm", hexId(placed)}, false, {"", full, 1}},
      {{"wo", hexId(popup)}, true, {"", closed, 1}},
      // What could not be written is said first, then why the run ended.
      {{"wz", hexId(placed)}, false, {"", full + usageLine, 1}},
      {{"iw", hexId(gone)}, false, {"", full + noWindow(gone), 1}},
      {{"wh", hexId(placed), "0"}, true, {"", closed + noWindow(0), 1}},
      // Where nothing was printed there is nothing to fail.
      {{hexId(placed)}, true, {"", "", 0}},
      {{hexId(placed)}, false, {"", "", 0}},
      {{"m", hexId(placed)}, false, {"", "", 0}},
      {{"m", hexId(placed)}, true, {"", "", 0}},
      {{"", hexId(placed)}, true, {"", "", 0}},
      {{"", hexId(placed)}, false, {"", "", 0}},
      {{"-h"}, false, {"", usageLine, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0].substr(0, 10) + (c.closed ? " >&-" : " >/dev/full"));
    auto cmd = command(c.args, display());
    if (c.closed)
      cmd.closeStdout = true;
    else
      cmd.stdoutPath = "/dev/full";
    EXPECT_EQ(outcome(support::run(cmd)), c.want);
  }
}

// Whether a process is asleep, waiting for something ('S' in its stat line).
bool asleep(pid_t pid) {
  const std::string fields = support::readFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = fields.rfind(')');
  return end != std::string::npos && fields.compare(end + 1, 3, " S ") == 0;
}

// Standard output a pipe that turns non-blocking while full, and is drained while quelt waits on
// the grabbed server: the write that met the full pipe failed and its output is lost, so the run
// fails, although the last flush, into the emptied pipe, succeeds.
TEST_F(quelt, OutputRefusedByAFullNonBlockingPipeIsAFailure) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  struct Descriptor {
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
      if (fd >= 0) close(fd);
    }
    int fd;
  };
  Descriptor readEnd{fds[0]};
  Descriptor writeEnd{fds[1]};
  const int capacity = fcntl(readEnd.fd, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // Ids of 11 bytes each, far past the pipe's capacity, before the letter that asks the server.
  const std::string letters = std::string(static_cast<size_t>(capacity) / 11 + 2000, 'i') + "w";
  std::string full;
  for (size_t i = 0; i + 1 < letters.size(); ++i) full += hexId(placed) + " ";
  full += "640\n";
  support::Command cmd = command({letters, hexId(placed)}, display());
  cmd.stdoutFd = writeEnd.fd;
  support::Process process(cmd);
  int queued = 0;
  auto pipeFull = [&] { return ioctl(readEnd.fd, FIONREAD, &queued) == 0 && queued == capacity; };

  // Connected and blocked on the full pipe: the server is grabbed before quelt can ask it.
  ASSERT_TRUE(support::waitFor([&] { return pipeFull() && asleep(process.pid()); }, 5s));
  support::ServerGrab grab(x);
  // One buffer taken out lets the blocked write finish; the next one finds the pipe full.
  ASSERT_EQ(fcntl(writeEnd.fd, F_SETFL, O_NONBLOCK), 0);
  std::string printed(4096, '\0');
  ASSERT_EQ(read(readEnd.fd, printed.data(), printed.size()), 4096);
  close(writeEnd.fd);  // quelt's is the one left, so that the pipe ends with it
  writeEnd.fd = -1;
  const bool refilled = support::waitFor(pipeFull, 5s);
  const bool waiting = refilled && support::waitFor([&] { return asleep(process.pid()); }, 5s);
  char buffer[4096];
  for (ssize_t n; queued > 0 && (n = read(readEnd.fd, buffer, sizeof buffer)) > 0;) {
    printed.append(buffer, static_cast<size_t>(n));
    queued -= static_cast<int>(n);
  }
  grab.release();
  EXPECT_TRUE(waiting) << "quelt did not come to wait for the server with the pipe full";

  EXPECT_EQ(outcome(process.wait()),
            (Outcome{"", "quelt: stdout: Resource temporarily unavailable\n", 1}));
  for (ssize_t n; (n = read(readEnd.fd, buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<size_t>(n));
  const size_t whole = static_cast<size_t>(capacity) + 4096;  // all that went before the failure
  EXPECT_LT(printed.size(), full.size());
  EXPECT_EQ(printed.substr(0, whole), full.substr(0, whole));
}

// ---- the states launchers leave quelt in ------------------------------------------------------

// Descriptor number to what it points at, for every open descriptor of a process.
std::map<int, std::string> descriptors(pid_t pid) {
  std::map<int, std::string> fds;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(d)) {
      char target[4096];
      ssize_t n = readlinkat(dirfd(d), entry->d_name, target, sizeof target - 1);
      if (n > 0)
        fds[static_cast<int>(std::strtol(entry->d_name, nullptr, 10))] =
            std::string(target, static_cast<size_t>(n));
    }
    closedir(d);
  }
  return fds;
}

// Whether the process runs quelt by now: before its exec the child is a copy of this test, and
// a listing of its descriptors taken across the exec would mix the two.
bool runsQuelt(pid_t pid) {
  char exe[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
  char* real = realpath(queltPath.c_str(), nullptr);
  const bool same = n > 0 && real && std::string(exe, static_cast<size_t>(n)) == real;
  free(real);
  return same;
}

// The descriptors that hold sockets other than those in `others`.
std::vector<int> sockets(const std::map<int, std::string>& fds,
                         const std::map<int, std::string>& others = {}) {
  std::vector<int> found;
  for (const auto& [fd, target] : fds) {
    bool theirs = false;
    for (const auto& [otherFd, otherTarget] : others) theirs = theirs || otherTarget == target;
    if (target.rfind("socket:", 0) == 0 && !theirs) found.push_back(fd);
  }
  return found;
}

// Every combination of 0, 1 and 2 closed, with more output than a pipe holds. The server is
// grabbed while quelt starts, so that it waits for its first reply with the connection open
// and its descriptors can be read.
TEST_F(quelt, ClosedStandardDescriptorsNeverCarryTheConnection) {
  if (const std::string& why = support::procOfProgramMissing(); !why.empty()) GTEST_SKIP() << why;
  const std::string letters = "w" + std::string(1000, 'i');
  std::string line = "640";
  for (size_t i = 1; i < letters.size(); ++i) line += " " + hexId(placed);
  line += "\n";
  std::vector<std::string> ids(7, hexId(placed));  // 7 lines of 11 kB
  std::string printed;
  for (size_t i = 0; i < ids.size(); ++i) printed += line;
  ASSERT_GT(printed.size(), 65536u);

  for (bool missing : {false, true}) {
    for (int closed = 0; closed < 8; ++closed) {
      const bool in = closed & 1, out = closed & 2, err = closed & 4;
      SCOPED_TRACE(std::string(in ? " 0<&-" : "") + (out ? " 1>&-" : "") + (err ? " 2>&-" : "") +
                   (missing ? ", last window missing" : ""));
      std::vector<std::string> args = {letters};
      args.insert(args.end(), ids.begin(), ids.end());
      if (missing) args.push_back("0");
      support::Command cmd = command(args, display());
      cmd.timeout = std::chrono::milliseconds(5000);
      cmd.closeStdin = in;
      cmd.closeStdout = out;
      cmd.closeStderr = err;

      support::ServerGrab grab(x);
      support::Process process(cmd);
      // Until exec the child holds this process's sockets; quelt's own is a new one, and once
      // it is there (after the exec) quelt waits with 0, 1 and 2 in place.
      const std::map<int, std::string> ours = descriptors(getpid());
      std::map<int, std::string> fds;
      const bool connected = support::waitFor(
          [&] {
            if (!runsQuelt(process.pid())) return false;
            fds = descriptors(process.pid());
            return !sockets(fds, ours).empty() && fds.count(0) && fds.count(1) && fds.count(2);
          },
          std::chrono::milliseconds(5000));
      grab.release();
      EXPECT_TRUE(connected);

      const std::vector<int> socket = sockets(fds);
      EXPECT_EQ(socket.size(), 1u);
      for (int fd : socket) EXPECT_GT(fd, 2);
      for (int fd : {0, 1, 2}) {
        if (closed & (1 << fd)) {
          EXPECT_EQ(fds[fd], "/dev/null") << "descriptor " << fd;
        }
      }

      std::string message = out ? "quelt: stdout: Bad file descriptor\n" : "";
      if (missing) message += noWindow(0);
      EXPECT_EQ(outcome(process.wait()),
                (Outcome{out ? "" : printed, err ? "" : message, out || missing ? 1 : 0}));
    }
  }
}

// A log that takes both streams, as `>log 2>&1` makes it: the values stand before the message.
TEST_F(quelt, OneFileForBothStreamsKeepsTheirOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string log;
  };
  const std::vector<Case> cases = {
      {{"w", hexId(placed), "0xdead"}, "640\n" + noWindow(0xdead)},
      {{"iw", hexId(gone)}, hexId(gone) + " " + noWindow(gone)},
      {{"wz", hexId(placed)}, "640 " + usageLine},
      {{"whz", hexId(placed), hexId(child)}, "640 480 " + usageLine},
  };
  support::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const std::string log = dir / "log";
    support::writeFile(log, "");
    support::Command cmd = command(c.args, display());
    cmd.stdoutPath = log;
    cmd.stderrToStdout = true;
    EXPECT_EQ(outcome(support::run(cmd)), (Outcome{"", "", 1}));
    EXPECT_EQ(support::readFile(log), c.log);
  }
}

// ---- the same windows as a peer sees them ----------------------------------------------------

std::map<std::string, std::string> xwininfo(xcb_window_t window,
                                            const std::string& displayName = display()) {
  auto r = support::run(
      support::command("/usr/bin/xwininfo", {"-id", hexId(window)}, {"DISPLAY=" + displayName}));
  EXPECT_TRUE(r.exited(0)) << r.err;
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(start, end - start);
    start = end + 1;
    size_t first = line.find_first_not_of(' ');
    size_t colon = line.find(": ");
    if (first == std::string::npos || colon == std::string::npos) continue;
    fields[line.substr(first, colon - first)] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return fields;
}

TEST_F(quelt, AgreesWithXwininfo) {
  for (xcb_window_t w :
       {root, placed, child, unmapped, hiddenParent, inHidden, popup, hiddenPopup, extreme}) {
    SCOPED_TRACE(hexId(w));
    auto peer = xwininfo(w);
    ASSERT_EQ(peer.count("Map State"), 1u);
    std::string expected = peer["Relative upper-left X"] + " " + peer["Relative upper-left Y"] +
                           " " + peer["Width"] + " " + peer["Height"] + " " + peer["Border width"] +
                           "\n";
    EXPECT_EQ(run({"xywhb", hexId(w)}), (Outcome{expected, "", 0}));
    EXPECT_EQ(run({"m", hexId(w)}).status, peer["Map State"] == "IsViewable" ? 0 : 1)
        << peer["Map State"];
    EXPECT_EQ(run({"o", hexId(w)}).status, peer["Override Redirect State"] == "yes" ? 0 : 1)
        << peer["Override Redirect State"];
  }
}

// Under a window manager that puts each client into a frame (openbox), the client's parent is its
// frame: quelt's x and y of the client are its place inside the frame, which openbox states in
// _NET_FRAME_EXTENTS (left, right, top, bottom), and the frame's are its place on the screen.
TEST(queltDesktop, UnderOpenboxAClientsPositionIsItsPlaceInTheFrame) {
  support::Desktop desktop;
  support::Client client = desktop.open("framed", {0, 0, 300, 200, 0});
  ASSERT_NE(client.frame, client.window);
  auto r = support::run(support::command(
      "/usr/bin/xprop", {"-id", hexId(client.window), "-notype", "_NET_FRAME_EXTENTS"},
      {"DISPLAY=" + desktop.display()}));
  // "_NET_FRAME_EXTENTS = 1, 1, 20, 5"
  std::vector<int> extents;
  for (size_t at = r.out.find('='); at != std::string::npos && extents.size() < 4;
       at = r.out.find(',', at + 1)) {
    extents.push_back(static_cast<int>(strtol(r.out.c_str() + at + 1, nullptr, 10)));
  }
  ASSERT_EQ(extents.size(), 4u) << r.out << r.err;
  const int left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
  EXPECT_EQ(run({"xywhb", hexId(client.window)}, desktop.display()),
            (Outcome{std::to_string(left) + " " + std::to_string(top) + " 300 200 0\n", "", 0}));

  auto frame = xwininfo(client.frame, desktop.display());
  EXPECT_EQ(frame["Width"], std::to_string(300 + left + right));
  EXPECT_EQ(frame["Height"], std::to_string(200 + top + bottom));
  EXPECT_EQ(run({"xywh", hexId(client.frame)}, desktop.display()),
            (Outcome{frame["Absolute upper-left X"] + " " + frame["Absolute upper-left Y"] + " " +
                         frame["Width"] + " " + frame["Height"] + "\n",
                     "", 0}));
}

// ---- when the server goes ------------------------------------------------------------------

// The server dies while quelt works through many requests: it ends at once, and what it printed
// before is the start of what the whole run prints.
TEST(queltFaults, ServerKilledMidRun) {
  support::XServer server;
  support::Windows windows(server.display());
  // 2000 width requests for each of 200 windows: far more work than the time before the kill.
  std::vector<std::string> args = {std::string(2000, 'w')};
  for (int i = 0; i < 200; ++i)
    args.push_back(support::hexId(windows.create(windows.root(), {1, 2, 30, 40, 0})));
  std::string line;
  for (size_t i = 0; i < args[0].size(); ++i) line += i + 1 < args[0].size() ? "30 " : "30\n";
  std::string all;
  for (size_t i = 1; i < args.size(); ++i) all += line;

  support::TempDir dir;
  const std::string out = dir / "out";
  support::writeFile(out, "");
  auto c = support::command(QUELT_PATH, args, {"DISPLAY=" + server.display()});
  c.argv[0] = "quelt";
  c.stdoutPath = out;  // a file, so that the test sees when the answers have begun
  support::Process quelt(c);
  ASSERT_TRUE(support::waitFor([&] { return !support::readFile(out).empty(); }, 10s));
  ASSERT_TRUE(quelt.running()) << "the run must still be at work when the server goes";
  server.kill();
  const support::Result r = quelt.wait(1s);
  EXPECT_FALSE(r.timedOut);
  const std::string printed = support::readFile(out);
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed, all.substr(0, printed.size())) << printed.substr(0, 200);
  if (r.termSignal == SIGPIPE) {
    // The kill caught quelt sending its next request: the write to the closed socket ends it
    // as a write to a closed pipe does, before it can say anything. What it leaves is the
    // buffers stdio had written, whole, the last of which may end in the middle of a value.
    EXPECT_EQ(r.err, "");
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(printed.size() % static_cast<size_t>(st.st_blksize), 0u) << printed.size();
  } else {
    // The kill caught it waiting for a reply: the reply never comes, and the run says so, after
    // what it had printed, which ends with a whole value and its blank or newline.
    EXPECT_TRUE(r.exited(1)) << r.exitCode << " " << r.termSignal;
    EXPECT_TRUE(r.err.starts_with("quelt: ") && r.err.size() > 8 &&
                r.err.find('\n') == r.err.size() - 1)
        << r.err;
    EXPECT_TRUE(printed.size() % 3 == 0) << printed.size();
  }
}

// ---- the util module on its own ----------------------------------------------------------------

// Death tests re-run the test in a fresh process, so that the child's exit cannot stop the X
// server that this process shares with its other tests.
class queltUtil : public quelt {
 protected:
  xcb_connection_t* conn = nullptr;

  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    quelt::SetUp();
    setenv("DISPLAY", display().c_str(), 1);
    init_xcb(&conn);
  }
  void TearDown() override { kill_xcb(&conn); }

  static std::string fatal(const std::string& message) {
    return "^" + std::string(program_invocation_short_name) + ": " + message + "\n$";
  }
};

TEST_F(queltUtil, ConnectsToTheDisplayInTheEnvironment) {
  ASSERT_NE(conn, nullptr);
  EXPECT_EQ(xcb_connection_has_error(conn), 0);
  setenv("DISPLAY", noDisplay.c_str(), 1);
  EXPECT_EXIT(
      {
        xcb_connection_t* c = nullptr;
        init_xcb(&c);
      },
      testing::ExitedWithCode(1), fatal("unable connect to the X server"));
  xcb_connection_t* none = nullptr;
  kill_xcb(&none);  // an empty place is left alone
}

TEST_F(queltUtil, GetScreenGivesTheFirstScreen) {
  xcb_screen_t* screen = nullptr;
  get_screen(conn, &screen);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->root, root);
  EXPECT_EQ(screen->width_in_pixels, 640);
  EXPECT_EQ(screen->height_in_pixels, 480);
  // On a server of two screens, the first, whichever of them the display names.
  support::XServer two(
      std::vector<std::string>{"-screen", "0", "320x200x24", "-screen", "1", "800x600x24"});
  for (const std::string& name : {two.display(), two.display() + ".1"}) {
    SCOPED_TRACE(name);
    xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    get_screen(c, &screen);
    EXPECT_EQ(screen->width_in_pixels, 320);
    xcb_disconnect(c);
  }
  EXPECT_EXIT(
      {
        xcb_connection_t* broken = xcb_connect(noDisplay.c_str(), nullptr);
        get_screen(broken, &screen);
      },
      testing::ExitedWithCode(1), fatal("unable to retrieve screen informations"));
}

TEST_F(queltUtil, QuestionsFoldEveryFailureIntoNo) {
  struct Case {
    const char* name;
    xcb_window_t window;
    int exists, mapped, ignore;
  };
  const std::vector<Case> cases = {
      {"root", root, 1, 1, 0},         {"placed", placed, 1, 1, 0},
      {"unmapped", unmapped, 1, 0, 0}, {"inHidden", inHidden, 1, 0, 0},
      {"popup", popup, 1, 1, 1},       {"hiddenPopup", hiddenPopup, 1, 0, 1},
      {"gone", gone, 0, 0, 0},         {"zero", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exists(conn, c.window), c.exists);
    EXPECT_EQ(mapped(conn, c.window), c.mapped);
    EXPECT_EQ(ignore(conn, c.window), c.ignore);
  }
}

TEST_F(queltUtil, GetWindowsListsChildrenBottomFirst) {
  xcb_window_t parent = x.create(root, {0, 0, 100, 100, 0});
  xcb_window_t a = x.create(parent, {0, 0, 10, 10, 0});
  xcb_window_t b = x.create(parent, {0, 0, 10, 10, 0});
  xcb_window_t c = x.create(parent, {0, 0, 10, 10, 0});
  x.raise(a);  // the stacking order, not the order of creation
  xcb_window_t* list = nullptr;
  ASSERT_EQ(get_windows(conn, parent, &list), 3);
  EXPECT_EQ(std::vector<xcb_window_t>(list, list + 3), (std::vector<xcb_window_t>{b, c, a}));
  free(list);

  list = nullptr;
  EXPECT_EQ(get_windows(conn, unmapped, &list), 0);
  free(list);

  EXPECT_EXIT(get_windows(conn, gone, &list), testing::ExitedWithCode(1),
              fatal(hexId(gone) + ": no such window"));
  EXPECT_EXIT(get_windows(conn, 0, &list), testing::ExitedWithCode(1),
              fatal("0x00000000: no such window"));
  EXPECT_EXIT(
      {
        failNextMalloc = true;
        get_windows(conn, parent, &list);
      },
      testing::ExitedWithCode(1), fatal(hexId(parent) + ": out of memory for 3 children"));
}

}  // namespace
