// Both programs under valgrind's memcheck, over runs that reach every end they have: no error,
// nothing definitely lost, and the run's own output and status as without valgrind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"
#include "viewer.h"
#include "windows.h"
#include "xserver.h"

namespace {

struct Case {
  std::string what;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string out, err;
  int status;
  bool unprivileged = false;  // run where permission bits count (as nobody under root)
};

// valgrind's own status when it finds an error, distinct from every status of the programs.
constexpr int memcheckError = 99;

// Runs every case under memcheck at once and checks each.
void memcheck(const std::string& program, const std::string& name, const std::vector<Case>& cases,
              const support::TempDir& dir, const std::string& cwd = "",
              const std::function<void()>& meanwhile = {}) {
  // Writable for the unprivileged runs as well.
  const std::string logs = dir / ("memcheck-" + name);
  support::makeDir(logs, 0777);
  std::vector<std::unique_ptr<support::Process>> running;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string log = logs + "/" + std::to_string(i);
    support::Command c;
    c.program = VALGRIND_PATH;
    c.argv = {VALGRIND_PATH,
              "--quiet",
              "--error-exitcode=" + std::to_string(memcheckError),
              "--leak-check=full",
              "--show-leak-kinds=definite",
              "--errors-for-leak-kinds=definite",
              "--log-file=" + log,
              cases[i].unprivileged ? support::reachableCopy(program, dir.path()) : program};
    c.argv.insert(c.argv.end(), cases[i].args.begin(), cases[i].args.end());
    c.env = cases[i].env;
    c.cwd = cwd;
    c.timeout = std::chrono::seconds(60);
    if (cases[i].unprivileged) {
      // valgrind itself is reachable by everyone; the program it runs is the copy above.
      const std::string why = support::runUnprivileged(c, dir.path());
      if (!why.empty()) GTEST_SKIP() << why;
    }
    running.push_back(std::make_unique<support::Process>(c));
  }
  if (meanwhile) meanwhile();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& test = cases[i];
    SCOPED_TRACE(name + ": " + test.what);
    const support::Result r = running[i]->wait();
    const std::string ran = "status " + std::to_string(r.exitCode) + ", signal " +
                            std::to_string(r.termSignal) + (r.timedOut ? ", timed out" : "") +
                            ", stdout [" + r.out + "], stderr [" + r.err + "]";
    // No log means valgrind never got to run the program; what it printed says why.
    const std::string logFile = logs + "/" + std::to_string(i);
    if (!support::exists(logFile)) {
      ADD_FAILURE() << "valgrind left no log: " << ran;
      continue;
    }
    EXPECT_EQ(support::readFile(logFile), "");
    EXPECT_TRUE(r.exited(test.status)) << ran;
    EXPECT_EQ(r.out, test.out);
    EXPECT_EQ(r.err, test.err);
  }
}

TEST(queltMemcheck, RunsToEveryEnd) {
  const std::string display = support::xserver().display();
  support::Windows windows(display);
  const xcb_window_t shown = windows.create(windows.root(), {-5, 7, 120, 90, 2});
  windows.map(shown);
  const xcb_window_t hidden = windows.create(windows.root(), {1, 2, 3, 4, 0}, true);
  const xcb_window_t gone = windows.create(windows.root(), {1, 2, 3, 4, 0});
  windows.destroy(gone);
  const std::string s = support::hexId(shown), h = support::hexId(hidden), g = support::hexId(gone);
  const std::vector<std::string> env = {"DISPLAY=" + display};
  // valgrind starts quelt by its full path, which the usage line shows.
  const std::string usage = std::string("usage: ") + QUELT_PATH + " [-h] [bmiowhxy] <wid>\n";
  const std::vector<Case> cases = {
      {"b", {"b", s}, env, "2\n", "", 0},
      {"h", {"h", s}, env, "90\n", "", 0},
      {"i", {"i", s}, env, s + "\n", "", 0},
      {"m yes", {"m", s}, env, "", "", 0},
      {"m no", {"m", h}, env, "", "", 1},
      {"o yes", {"o", h}, env, "", "", 0},
      {"o no", {"o", s}, env, "", "", 1},
      {"w", {"w", s}, env, "120\n", "", 0},
      {"x", {"x", s}, env, "-5\n", "", 0},
      {"y", {"y", s}, env, "7\n", "", 0},
      {"all letters, two windows",
       {"xywhbi", s, h},
       env,
       "-5 7 120 90 2 " + s + "\n1 2 3 4 0 " + h + "\n",
       "",
       0},
      {"w then m", {"wm", s}, env, "120 ", "", 0},
      {"missing window", {"w", g}, env, "", "quelt: " + g + ": no such window\n", 1},
      {"exists", {s}, env, "", "", 0},
      {"exists, missing window", {g}, env, "", "", 1},
      {"no server", {"w", s}, {"DISPLAY=:65000"}, "", "quelt: unable connect to the X server\n", 1},
      {"no argument", {}, env, "", usage, 1},
      {"-h", {"-h"}, env, "", usage, 1},
      {"-hw with an id", {"-hw", s}, env, "", usage, 1},
      {"letter outside the table", {"wz", s}, env, "120 ", usage, 1},
      {"empty letter string", {"", s}, env, "", "", 0},
  };
  support::TempDir dir;
  memcheck(QUELT_PATH, "quelt", cases, dir);
}

TEST(morvaneMemcheck, RunsToEveryEnd) {
  support::TempDir dir;
  support::makeRotationFixture(dir.path());
  support::makeDir(dir / "empty");
  support::writeFile(dir / "file", "");
  support::makeDir(dir / "unreadable");
  support::writeFile(dir / "unreadable/a.png", "");
  support::makeDir(dir / "unsearchable");
  support::writeFile(dir / "unsearchable/a.png", "");
  chmod((dir / "unreadable").c_str(), 0311);
  chmod((dir / "unsearchable").c_str(), 0644);
  auto env = [&](std::vector<std::string> extra) {
    extra.push_back("PATH=" + dir / "bin");
    extra.push_back("HOME=" + dir.path());
    return extra;
  };
  const std::string usage = "Usage: morvane <directory> [rotation_duration]\n";
  // Not here: a viewer that cannot be started. valgrind runs posix_spawn's child as a plain
  // fork, so the exec failure comes back as status 127 instead of the system's text.
  const std::vector<Case> cases = {
      {"single change", {"pics"}, env({}), "", "", 0},
      {"usage", {}, env({}), usage, "", 1},
      {"warning",
       {"pics"},
       {"PATH=/nonexistent", "HOME=" + dir.path()},
       "Warning: feh not found. Please install it to set wallpapers.\n",
       "",
       1},
      {"open", {"missing"}, env({}), "Error:  open missing: no such file or directory\n", "", 1},
      {"readdirent", {"file"}, env({}), "Error:  readdirent file: not a directory\n", "", 1},
      {"empty directory", {"empty"}, env({}), "Error:  empty: directory is empty\n", "", 1},
      {"open, permission denied",
       {"unreadable"},
       env({}),
       "Error:  open unreadable: permission denied\n",
       "",
       1,
       true},
      {"lstat",
       {"unsearchable"},
       env({}),
       "Error:  lstat unsearchable/a.png: permission denied\n",
       "",
       1,
       true},
      {"exit status", {"pics"}, env({"FAKE_VIEWER_EXIT=2"}), "Error:  exit status 2\n", "", 1},
      {"signal",
       {"pics"},
       env({"FAKE_VIEWER_SIGNAL=" + std::to_string(SIGTERM)}),
       "Error:  signal: terminated\n",
       "",
       1},
      {"rotation ended by the viewer",
       {"pics", "-1"},
       env({"FAKE_VIEWER_EXIT=1"}),
       "Error:  exit status 1\n",
       "",
       1},
  };
  memcheck(MORVANE_PATH, "morvane", cases, dir, dir.path());
  // The viewer gone from PATH while a rotation waits between two passes.
  support::makeDir(dir / "later");
  support::installViewer(dir / "later");
  const std::vector<Case> gone = {
      {"viewer gone from PATH",
       {"pics", "1"},
       {"PATH=" + dir / "later", "HOME=" + dir.path(), "FAKE_VIEWER_LOG=" + dir / "log"},
       "Error:  exec: \"feh\": executable file not found in $PATH\n",
       "",
       1}};
  memcheck(MORVANE_PATH, "morvane-gone", gone, dir, dir.path(), [&] {
    ASSERT_TRUE(
        support::waitFor([&] { return support::exists(dir / "log"); }, std::chrono::seconds(30)));
    ASSERT_EQ(unlink((dir / "later/feh").c_str()), 0);
  });
}

}  // namespace
