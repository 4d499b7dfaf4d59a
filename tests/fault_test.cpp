// Both programs when the world around them fails: a viewer that hangs, a directory replaced
// between two passes, the rotator's standard output closed or full (quelt's is in quelt_test's
// table of failed writes), an X server that goes away mid-run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "tempdir.h"
#include "viewer.h"
#include "windows.h"
#include "xserver.h"

namespace {

using namespace std::chrono_literals;

// A fresh directory with a picture folder, and a PATH that holds only the stand-in viewer.
class Rotation {
 public:
  Rotation() {
    support::makeDir(dir_ / "bin");
    support::installViewer(dir_ / "bin");
    support::makeDir(dir_ / "pics");
    support::writeFile(dir_ / "pics/a.png", "");
  }

  std::string path(const std::string& name) const { return dir_ / name; }

  // morvane started as a shell would, in the fixture's directory.
  support::Command morvane(std::vector<std::string> args, std::vector<std::string> env = {}) {
    env.push_back("PATH=" + dir_ / "bin");
    env.push_back("HOME=" + dir_.path());
    env.push_back("FAKE_VIEWER_LOG=" + dir_ / "log");
    auto c = support::command(MORVANE_PATH, std::move(args), std::move(env));
    c.argv[0] = "morvane";
    c.cwd = dir_.path();
    return c;
  }

  std::vector<support::ViewerCall> calls() const { return support::readViewerLog(dir_ / "log"); }

  bool waitForCalls(size_t n) const {
    return support::waitFor([&] { return calls().size() >= n; }, 10s);
  }

 private:
  support::TempDir dir_;
};

// A viewer that never ends holds the pass: no second change, no line, until it is killed;
// then the pass fails with the signal's description.
TEST(morvaneFaults, HungViewerHoldsThePassUntilKilled) {
  struct Case {
    int signal;
    const char* line;
  };
  for (const Case& test :
       {Case{SIGKILL, "Error:  signal: killed\n"}, Case{SIGTERM, "Error:  signal: terminated\n"}}) {
    SCOPED_TRACE(test.line);
    Rotation rotation;
    support::Process morvane(rotation.morvane({"pics", "-1"}, {"FAKE_VIEWER_SLEEP=3600"}));
    ASSERT_TRUE(rotation.waitForCalls(1));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(morvane.running());
    const auto calls = rotation.calls();
    ASSERT_EQ(calls.size(), 1u);

    ASSERT_EQ(kill(calls[0].pid, test.signal), 0);
    const support::Result r = morvane.wait(5s);
    EXPECT_EQ(r.out, test.line);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(rotation.calls().size(), 1u);
  }
}

// The directory replaced by something else while the rotator waits between two passes: the
// next pass reports it and ends.
TEST(morvaneFaults, DirectoryReplacedBetweenPasses) {
  struct Case {
    const char* what;
    void (*replace)(const Rotation&);
    const char* line;
  };
  const Case cases[] = {
      {"a regular file",
       [](const Rotation& r) { support::writeFile(r.path("pics"), "not a directory"); },
       "Error:  readdirent pics: not a directory\n"},
      {"a FIFO", [](const Rotation& r) { ASSERT_EQ(mkfifo(r.path("pics").c_str(), 0644), 0); },
       "Error:  readdirent pics: not a directory\n"},
      {"a symbolic link loop",
       [](const Rotation& r) {
         ASSERT_EQ(symlink("loop", r.path("pics").c_str()), 0);
         ASSERT_EQ(symlink("pics", r.path("loop").c_str()), 0);
       },
       "Error:  open pics: too many levels of symbolic links\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Rotation rotation;
    support::Process morvane(rotation.morvane({"pics", "1"}));
    ASSERT_TRUE(rotation.waitForCalls(1));
    // The rotator now waits a second before it lists the directory again.
    ASSERT_EQ(rename(rotation.path("pics").c_str(), rotation.path("old").c_str()), 0);
    test.replace(rotation);
    const support::Result r = morvane.wait(10s);
    EXPECT_EQ(r.out, test.line);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(rotation.calls().size(), 1u);
  }
}

enum class Stdout { closed, full };

std::string name(Stdout mode) { return mode == Stdout::closed ? "closed" : "/dev/full"; }

void redirect(support::Command& c, Stdout mode) {
  if (mode == Stdout::closed)
    c.closeStdout = true;
  else
    c.stdoutPath = "/dev/full";
}

// The rotator's line cannot be written: its status still tells the failure, and it neither
// hangs nor prints anything elsewhere.
TEST(morvaneFaults, StatusHoldsWhenStandardOutputFails) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool viewerOnPath;
    int status;
    size_t calls;
  };
  const Case cases[] = {
      {"usage", {}, true, 1, 0},
      {"warning", {"pics"}, false, 1, 0},
      {"open error", {"missing"}, true, 1, 0},
      {"readdirent error", {"pics/a.png"}, true, 1, 0},
      {"viewer failure", {"pics"}, true, 1, 1},
      {"single change", {"pics"}, true, 0, 1},
  };
  for (Stdout mode : {Stdout::closed, Stdout::full}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.what) + ", stdout " + name(mode));
      Rotation rotation;
      std::vector<std::string> env;
      if (test.status == 1 && test.calls == 1) env.push_back("FAKE_VIEWER_EXIT=4");
      auto c = rotation.morvane(test.args, env);
      if (!test.viewerOnPath) c.env[0] = "PATH=/nonexistent";
      redirect(c, mode);
      const support::Result r = support::run(c);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(r.exited(test.status)) << r.exitCode << " " << r.termSignal;
      const auto calls = rotation.calls();
      ASSERT_EQ(calls.size(), test.calls);
      if (!calls.empty()) {
        EXPECT_EQ(calls[0].stdoutTarget, "/dev/null");
      }
    }
  }
}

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

}  // namespace
