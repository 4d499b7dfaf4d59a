// Long runs of both programs, for what only shows after many passes: descriptors, memory and
// children that pile up, answers that go wrong while the windows change under the program.
// Counts come from SOAK_PASSES, SOAK_ENTRIES and SOAK_CALLS (10,000 each by default; on a
// machine of fewer than five cores, the passes and calls are fewer in proportion).
#include <gtest/gtest.h>
#include <regex.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "tempdir.h"
#include "windows.h"
#include "xserver.h"

namespace {

using namespace std::chrono_literals;

// The default count of passes or calls: it runs beside the rest of the checks.
long scaled(long full) { return full * static_cast<long>(std::min(support::cores(), 5u)) / 5; }

long setting(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

struct Mark {
  long fds = -1;
  long rssKiB = -1;
  long zombies = -1;
};

// The soak viewer's log: one line per marked call.
std::map<long, Mark> readMarks(const std::string& path) {
  std::map<long, Mark> marks;
  std::istringstream in(support::readFile(path));
  std::string word;
  long call = 0;
  Mark mark;
  while (in >> word >> call >> word >> mark.fds >> word >> mark.rssKiB >> word >> mark.zombies)
    marks[call] = mark;
  return marks;
}

TEST(Soak, RotatorKeepsDescriptorsMemoryAndChildrenFlat) {
  const long passes = setting("SOAK_PASSES", scaled(10000));
  const long entries = setting("SOAK_ENTRIES", 10000);
  ASSERT_GE(passes, 100) << "the resident size is compared with its size after 100 passes";
  support::TempDir dir;
  support::makeDir(dir / "bin");
  support::writeFile(dir / "bin/feh", support::readFile(SOAK_VIEWER_PATH), 0755);
  support::makeDir(dir / "walls");
  for (long i = 0; i < entries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/wall-%06ld.png", i);
    support::writeFile(dir / "walls" + name, "");
  }

  auto c = support::command(
      MORVANE_PATH, {dir / "walls", "-1"},
      {"PATH=" + dir / "bin", "HOME=" + dir.path(), "SOAK_COUNTER=" + dir / "count",
       "SOAK_LOG=" + dir / "marks", "SOAK_MARKS=1 100", "SOAK_STOP=" + std::to_string(passes)});
  c.argv[0] = "morvane";
  c.timeout = std::chrono::minutes(20);  // a hang limit only
  const support::Result r = support::run(c);

  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.out, "Error:  exit status 3\n");  // the viewer ended the rotation at the last pass
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.exited(1));
  EXPECT_EQ(support::readFile(dir / "count"), std::to_string(passes) + "\n");

  auto marks = readMarks(dir / "marks");
  ASSERT_EQ(marks.size(), 3u) << support::readFile(dir / "marks");
  const Mark first = marks[1], after100 = marks[100], last = marks[passes];
  for (const auto& [call, mark] : marks) {
    EXPECT_EQ(mark.zombies, 0) << "call " << call;
    EXPECT_GT(mark.fds, 0) << "call " << call;
    EXPECT_GT(mark.rssKiB, 0) << "call " << call;
  }
  EXPECT_EQ(last.fds, first.fds);
  EXPECT_LE(last.rssKiB - after100.rssKiB, 64);
  std::printf(
      "morvane soak: %ld passes over %ld entries; open descriptors %ld at pass 1, %ld at pass "
      "%ld; resident %ld KiB after 100 passes, %ld KiB after %ld; zombies %ld\n",
      passes, entries, first.fds, last.fds, passes, after100.rssKiB, last.rssKiB, passes,
      last.zombies);
}

// Creates, maps and destroys windows on its own connection until told to stop, and keeps the
// ids of the last few, living or gone, for the calls to pick from.
class Churn {
 public:
  explicit Churn(const std::string& display) : thread_([this, display] { run(display); }) {}
  Churn(const Churn&) = delete;
  Churn& operator=(const Churn&) = delete;
  ~Churn() { stop(); }

  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<xcb_window_t> recent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return recent_;
  }
  long created() const { return created_; }
  long destroyed() const { return destroyed_; }
  const std::string& failure() const { return failure_; }

 private:
  void run(const std::string& display) {
    try {
      support::Windows windows(display);
      std::mt19937 random(7);
      std::vector<xcb_window_t> live;
      while (!done_) {
        support::Geometry g;
        g.x = static_cast<int16_t>(static_cast<int>(random() % 400) - 200);
        g.y = static_cast<int16_t>(static_cast<int>(random() % 400) - 200);
        g.width = static_cast<uint16_t>(1 + random() % 500);
        g.height = static_cast<uint16_t>(1 + random() % 500);
        g.border = static_cast<uint16_t>(random() % 4);
        const xcb_window_t w = windows.create(windows.root(), g, random() % 4 == 0);
        if (random() % 2) windows.map(w);
        live.push_back(w);
        ++created_;
        if (live.size() > 6) {
          windows.destroy(live.front());
          live.erase(live.begin());
          ++destroyed_;
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          recent_.push_back(w);
          if (recent_.size() > 12) recent_.erase(recent_.begin());
        }
        std::this_thread::sleep_for(200us);
      }
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
  }

  std::atomic<bool> done_{false};
  std::atomic<long> created_{0};
  std::atomic<long> destroyed_{0};
  std::string failure_;
  std::mutex mutex_;
  std::vector<xcb_window_t> recent_;
  std::thread thread_;
};

// One call and the forms its output may take.
struct Call {
  std::vector<std::string> args;
  std::string id;  // as quelt prints it
};

// Whether the whole of `text` matches the extended regular expression `pattern`. POSIX's
// regex, not <regex>: with the sanitizers, GCC reports reads of uninitialized members inside
// std::regex's compiler that are not there.
bool matches(const std::string& text, const std::string& pattern) {
  if (text.find('\0') != std::string::npos) return false;  // regexec would see only a prefix
  regex_t compiled;
  if (regcomp(&compiled, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0)
    return false;
  const bool whole = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&compiled);
  return whole;
}

// What a run may print for `letters` on a window: the whole line with status 0, or the values
// before a geometry letter that met a vanished window, then its message, with status 1.
std::string checkLine(const std::string& letters, const std::string& id, const support::Result& r) {
  const std::string value = "(-?[0-9]+)";
  std::string full;
  for (size_t i = 0; i < letters.size(); ++i) {
    full += letters[i] == 'i' ? id : value;
    full += i + 1 < letters.size() ? " " : "\n";
  }
  if (r.exited(0) && matches(r.out, full) && r.err.empty()) return "";
  if (r.exited(1) && r.err == "quelt: " + id + ": no such window\n" &&
      matches(r.out, "(-?[0-9]+ )*"))
    return "";
  return "unexpected";
}

std::string check(const Call& call, const support::Result& r) {
  if (r.timedOut) return "hung";
  if (!r.exited(0) && !r.exited(1)) return "neither status 0 nor 1";
  const auto& a = call.args;
  if (a.size() == 1) return r.out.empty() && r.err.empty() ? "" : "output from a question";
  const std::string& letters = a[0];
  if (letters == "i") {  // asks the server nothing: always both lines
    return r.exited(0) && r.out == call.id + "\n" + call.id + "\n" && r.err.empty() ? "" : "i";
  }
  if (letters == "m" || letters == "o")
    return r.out.empty() && r.err.empty() ? "" : "output from a question";
  if (letters == "wm") {
    if (r.err.empty() && matches(r.out, "[0-9]+ ")) return "";
    if (r.exited(1) && r.out.empty() && r.err == "quelt: " + call.id + ": no such window\n")
      return "";
    return "wm";
  }
  return checkLine(letters, call.id, r);
}

TEST(Soak, AttributeToolOverWindowsThatComeAndGo) {
  const long calls = setting("SOAK_CALLS", scaled(10000));
  const std::string display = support::xserver().display();
  Churn churn(display);
  ASSERT_TRUE(support::waitFor([&] { return churn.recent().size() >= 12; }, 10s));

  std::mt19937 random(11);
  const std::vector<std::string> forms = {"xywhbi", "", "i", "m", "o", "wm", "bhwxy"};
  std::map<std::string, long> statuses;
  long done = 0;
  while (done < calls) {
    // A batch runs at once, so that the server serves many clients while windows change.
    std::vector<Call> batch;
    std::vector<std::unique_ptr<support::Process>> running;
    const auto ids = churn.recent();
    for (int k = 0; k < 16 && done + static_cast<long>(batch.size()) < calls; ++k) {
      Call call;
      const xcb_window_t w = ids[random() % ids.size()];
      call.id = support::hexId(w);
      const std::string& form = forms[random() % forms.size()];
      if (!form.empty()) call.args.push_back(form);
      call.args.push_back(call.id);
      if (form == "i") call.args.push_back(call.id);
      auto c = support::command(QUELT_PATH, call.args, {"DISPLAY=" + display});
      c.argv[0] = "quelt";
      running.push_back(std::make_unique<support::Process>(c));
      batch.push_back(call);
    }
    for (size_t k = 0; k < batch.size(); ++k) {
      const support::Result r = running[k]->wait();
      const std::string problem = check(batch[k], r);
      ASSERT_EQ(problem, "") << "quelt " << ::testing::PrintToString(batch[k].args) << ": status "
                             << r.exitCode << " signal " << r.termSignal << "\nstdout: " << r.out
                             << "\nstderr: " << r.err;
      ++statuses[(batch[k].args.size() == 1 ? "?" : batch[k].args[0]) + " -> " +
                 std::to_string(r.exitCode)];
    }
    done += static_cast<long>(batch.size());
  }
  churn.stop();
  EXPECT_EQ(churn.failure(), "");
  std::printf("quelt soak: %ld calls while %ld windows were created and %ld destroyed\n", done,
              churn.created(), churn.destroyed());
  for (const auto& [what, count] : statuses) std::printf("  %-12s %ld\n", what.c_str(), count);
}

}  // namespace
