// Both programs fed thousands of generated argument vectors: random bytes, huge and empty
// arguments, every letter and non-letter, ids of every form. Each run must end by itself with
// a status and output of the documented forms. The generators have fixed seeds, so a failure
// repeats; the failing vector is printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"
#include "viewer.h"
#include "windows.h"
#include "xserver.h"

namespace {

using Args = std::vector<std::string>;

// The source of randomness for both tests. Each draw advances the one engine, so adding, removing
// or reordering a draw changes all the vectors that follow for that seed.
class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  // The standard fixes the sequence of mt19937 but not the results of its distributions, so a
  // plain remainder gives the same numbers with any library. n must not be 0.
  size_t below(size_t n) { return static_cast<size_t>(random_() % n); }
  bool chance(size_t percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    // The list must not be empty, or below would divide by 0.
    return items[below(items.size())];
  }

  // Bytes 1 to 255 (an argument cannot hold a NUL), short or now and then very long.
  std::string bytes() {
    // Below the kernel's limit of 128 KiB for one argument.
    const size_t length = chance(5) ? 1000 + below(100000) : below(12);
    std::string text;
    // Adding 1 to a draw of 0 to 254 gives 1 to 255, which leaves out the NUL that would cut the
    // argument short.
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(1 + below(255));
    return text;
  }
  std::string from(const std::string& alphabet, size_t maxLength) {
    std::string text;
    // The + 1 makes maxLength itself possible, and 0 gives an empty text: from("mo", 1) is "", "m"
    // or "o".
    for (size_t n = below(maxLength + 1); n > 0; --n) text += alphabet[below(alphabet.size())];
    return text;
  }

 private:
  std::mt19937 random_;
};

// Makes a vector printable for a failure message: bytes outside printable ASCII become \xNN, and
// an argument is cut after 80 bytes with its full size added, since some are about 100,000 bytes
// long.
std::string show(const Args& args) {
  std::string text;
  for (const auto& arg : args) {
    text += " '";
    for (char c : arg.substr(0, 80)) {
      // Where char is signed, byte 0xff would widen to -1 and print as eight hex digits, too long
      // for the buffer; unsigned it prints as \xff.
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7f) {
        text += c;
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        text += hex;
      }
    }
    if (arg.size() > 80) text += "...(" + std::to_string(arg.size()) + " bytes)";
    text += "'";
  }
  return text;
}

// How many vectors to run: `full` on a machine of eight cores or more, fewer in proportion on
// a smaller one, so that the run takes about as long there. The first vectors of a seed are
// the same in both.
int vectorCount(int full) {
  const unsigned cores = std::min(support::cores(), 8u);
  // Multiplied before dividing, so that a small machine does not round down to 0: 2000 vectors on
  // two cores are 2000 * 2 / 8 = 500.
  return static_cast<int>(static_cast<unsigned>(full) * cores / 8);
}

// Runs the commands a batch at a time, as many at once as the machine has cores, and hands
// each result to `check`.
template <typename Check>
void runAll(const std::vector<support::Command>& commands, Check check) {
  // A batch is 16 processes on every machine; the next one starts only when the whole batch has
  // been waited for.
  const size_t width = 16;
  for (size_t start = 0; start < commands.size(); start += width) {
    std::vector<std::unique_ptr<support::Process>> running;
    for (size_t i = start; i < std::min(commands.size(), start + width); ++i)
      running.push_back(std::make_unique<support::Process>(commands[i]));
    // Results are taken in the order of the commands, one at a time on this thread, so check can
    // index the caller's lists and update its counters without a lock.
    for (size_t k = 0; k < running.size(); ++k) check(start + k, running[k]->wait());
  }
}

// --- morvane ----------------------------------------------------------------------------------

// The duration's documented reading: an optional sign and decimal digits, else 0.
bool durationIsZero(const std::string& text) {
  size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // Nothing at all, or a sign alone, has no digits and reads as 0.
  if (i == text.size()) return true;
  bool zero = true;
  for (; i < text.size(); ++i) {
    // One stray character makes the whole text 0, whatever digits came before it: "5s" is zero at
    // the 's', "--1" at the second sign, while "007" runs to the end and is not zero.
    if (text[i] < '0' || text[i] > '9') return true;
    if (text[i] != '0') zero = false;
  }
  return zero;
}

// The system texts a listing may report, as the rotator writes them.
bool isSystemText(const std::string& text) {
  static const std::vector<std::string> texts = {
      "no such file or directory", "not a directory", "file name too long",
      "too many levels of symbolic links", "permission denied"};
  // The whole text has to match, so extra words before or after a system text are not accepted.
  for (const auto& t : texts)
    if (text == t) return true;
  return false;
}

TEST(morvaneBadInput, ArgumentVectors) {
  support::TempDir dir;
  support::makeRotationFixture(dir.path());
  for (const char* name : {"-x.jpg", "b c.png", ".hidden"})
    support::writeFile(dir / "pics/" + name, "");
  support::makeDir(dir / "empty");
  support::writeFile(dir / "file", "");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);

  // Directories whose outcome is known, and the line each gives ("" for a change).
  struct Known {
    std::string arg;
    std::string line;
  };
  const std::vector<Known> known = {
      {"pics", ""},
      {dir / "pics", ""},
      {"./pics//", ""},
      {"pics/../pics/.", ""},
      {"missing", "Error:  open missing: no such file or directory\n"},
      {"", "Error:  open : no such file or directory\n"},
      {"file", "Error:  readdirent file: not a directory\n"},
      {"fifo", "Error:  readdirent fifo: not a directory\n"},
      {std::string(300, 'd'), "Error:  open " + std::string(300, 'd') + ": file name too long\n"},
      {std::string(5000, 'd') + "/x",
       "Error:  open " + std::string(5000, 'd') + "/x: file name too long\n"},
  };
  const std::string usage = "Usage: morvane <directory> [rotation_duration]\n";
  const std::string warning = "Warning: feh not found. Please install it to set wallpapers.\n";
  const std::vector<std::string> durations = {"",
                                              "0",
                                              "-0",
                                              "+0",
                                              "000",
                                              "abc",
                                              "+5",
                                              "-3",
                                              "007",
                                              " 5",
                                              "5 ",
                                              "5s",
                                              "1.5",
                                              "0x10",
                                              "--1",
                                              "+-1",
                                              "1e3",
                                              "9223372036854775807",
                                              "9223372036854775808",
                                              "-9223372036854775809",
                                              "99999999999999999999999999",
                                              "+",
                                              "-",
                                              "\xff\xfe"};

  Generator gen(20261220);
  struct Run {
    Args args;
    bool viewerOnPath;
    bool viewerFails;
    std::string log;
  };
  std::vector<Run> runs;
  std::vector<support::Command> commands;
  const int vectors = vectorCount(2000);
  for (int i = 0; i < vectors; ++i) {
    Run run;
    const size_t count = gen.pick<size_t>({0, 1, 1, 2, 2, 2, 3, 4});
    for (size_t k = 0; k < count; ++k) {
      if (k == 0 && gen.chance(60))
        run.args.push_back(gen.pick(known).arg);
      else if (k == 1 && gen.chance(50))
        run.args.push_back(gen.pick(durations));
      else if (k == 1 && gen.chance(50))
        run.args.push_back(gen.from("+-0123456789", 30));
      else
        run.args.push_back(gen.bytes());
    }
    run.viewerOnPath = !gen.chance(5);
    // A rotation that would go on (a duration that is no 0) ends through a failing viewer.
    run.viewerFails = gen.chance(30) || (run.args.size() == 2 && !durationIsZero(run.args[1]));
    run.log = dir / ("log" + std::to_string(i));
    std::vector<std::string> env = {"HOME=" + dir.path(), "FAKE_VIEWER_LOG=" + run.log,
                                    run.viewerOnPath ? "PATH=" + dir / "bin" : "PATH=/nonexistent"};
    if (run.viewerFails) env.push_back("FAKE_VIEWER_EXIT=9");
    auto c = support::command(MORVANE_PATH, run.args, env);
    c.argv[0] = "morvane";
    c.cwd = dir.path();
    commands.push_back(c);
    runs.push_back(run);
  }

  std::map<std::string, int> outcomes;
  runAll(commands, [&](size_t i, const support::Result& r) {
    const Run& run = runs[i];
    SCOPED_TRACE("morvane" + show(run.args));
    const size_t calls = support::readViewerLog(run.log).size();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.err, "");
    if (run.args.empty() || run.args.size() > 2) {
      EXPECT_EQ(r.out, usage);
      EXPECT_TRUE(r.exited(1));
      EXPECT_EQ(calls, 0u);
      ++outcomes["usage"];
      return;
    }
    if (!run.viewerOnPath) {
      EXPECT_EQ(r.out, warning);
      EXPECT_TRUE(r.exited(1));
      EXPECT_EQ(calls, 0u);
      ++outcomes["warning"];
      return;
    }
    const std::string& imagesDir = run.args[0];
    const std::string* line = nullptr;
    for (const Known& k : known)
      if (k.arg == imagesDir) line = &k.line;
    if (calls == 1) {  // a listing, a pick, a change
      EXPECT_TRUE(line == nullptr || line->empty()) << r.out;
      EXPECT_EQ(r.out, run.viewerFails ? "Error:  exit status 9\n" : "");
      EXPECT_TRUE(r.exited(run.viewerFails ? 1 : 0));
      ++outcomes[run.viewerFails ? "viewer failure" : "change"];
      return;
    }
    EXPECT_EQ(calls, 0u);
    EXPECT_TRUE(r.exited(1));
    if (line) {
      EXPECT_EQ(r.out, *line);
    } else {
      // Random bytes as a directory: open or readdirent, the path as typed, a system text.
      bool documented = false;
      for (const std::string op : {"open ", "readdirent "}) {
        std::string head = "Error:  " + op;
        head += imagesDir + ": ";
        if (r.out.size() > head.size() && r.out.compare(0, head.size(), head) == 0 &&
            r.out.back() == '\n')
          documented = isSystemText(r.out.substr(head.size(), r.out.size() - head.size() - 1));
      }
      EXPECT_TRUE(documented) << r.out.substr(0, 200);
    }
    ++outcomes["listing error"];
  });
  std::printf("  morvane: %d vectors\n", vectors);
  for (const auto& [what, count] : outcomes)
    std::printf("  morvane %-14s %d\n", what.c_str(), count);
  EXPECT_GT(outcomes["change"], 0);
  EXPECT_GT(outcomes["listing error"], 0);
}

// --- quelt ------------------------------------------------------------------------------------

// What the server says of an id, asked by the test on its own connection.
struct Facts {
  // Set when the geometry request was answered; the five numbers are meaningful only then. It is
  // kept apart from exists because the server answers geometry for any drawable, pixmaps included,
  // but attributes only for windows.
  bool geometry = false;
  int x = 0, y = 0, width = 0, height = 0, border = 0;
  bool exists = false;
  bool viewable = false;
  bool overrideRedirect = false;
};

// Remembers the answers by id, unknown ids included, so thousands of vectors cost few requests.
// This holds only while the windows stay as they are during the runs. The references handed out
// remain valid as more ids are added, because a map does not move its elements.
class Server {
 public:
  explicit Server(xcb_connection_t* conn) : conn_(conn) {}

  const Facts& facts(xcb_window_t id) {
    auto found = cache_.find(id);
    if (found != cache_.end()) return found->second;
    Facts f;
    if (xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, id), nullptr)) {
      // Fills the first six members in the order of their declaration and resets the last three to
      // false, so it has to come before the attributes are stored.
      f = {true, g->x, g->y, g->width, g->height, g->border_width};
      free(g);
    }
    if (xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, id), nullptr)) {
      f.exists = true;
      f.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
      f.overrideRedirect = a->override_redirect != 0;
      free(a);
    }
    // The assignment yields the element in the map, so the reference returned is to that and not
    // to the local f.
    return cache_[id] = f;
  }

 private:
  // Borrowed: it is not closed here and must stay open as long as facts may be called.
  xcb_connection_t* conn_;
  std::map<xcb_window_t, Facts> cache_;
};

struct Expected {
  std::string out, err;
  int status = 0;
};

// quelt's documented behaviour, computed from what the server says of each id.
Expected model(const Args& args, Server& server) {
  Expected e;
  const std::string usage = "usage: quelt [-h] [bmiowhxy] <wid>\n";
  // Only the first two characters count, so "-hw" asks for usage as well, even when ids follow.
  if (args.empty() || args[0].compare(0, 2, "-h") == 0) return {"", usage, 1};
  // Read in 64 bits on every architecture (unsigned long has 32 on i386), the low 32 kept.
  auto id = [](const std::string& text) {
    // Reading stops at the first character that is no hex digit, and text without digits gives 0.
    // A value over 64 bits becomes all ones, whose low half is 0xffffffff.
    return static_cast<xcb_window_t>(std::strtoull(text.c_str(), nullptr, 16));
  };
  // A lone argument is an id even if it looks like letters: "m" has no hex digit, so it asks about
  // window 0.
  if (args.size() == 1) return {"", "", server.facts(id(args[0])).exists ? 0 : 1};
  const std::string& letters = args[0];
  for (size_t a = 1; a < args.size(); ++a) {
    const xcb_window_t w = id(args[a]);
    const Facts& f = server.facts(w);
    // Empty letters ask nothing: no output, and status 0 even for a window that does not exist.
    for (size_t i = 0; i < letters.size(); ++i) {
      const char c = letters[i];
      if (c == 'm' || c == 'o') {
        // The first m or o ends the run for all windows, and what was printed before it stays, its
        // trailing blank included: "wm" on a viewable window 400 wide gives "400 " without a
        // newline, and status 0.
        e.status = (c == 'm' ? f.viewable : f.overrideRedirect) ? 0 : 1;
        return e;
      }
      if (c == 'i') {
        e.out += support::hexId(w);
      } else if (std::string("bhwxy").find(c) != std::string::npos) {
        // Only geometry letters need the window to exist; i prints the id without asking. Output
        // from earlier letters is kept, as quelt flushes it before the error.
        if (!f.geometry) {
          e.err = "quelt: " + support::hexId(w) + ": no such window\n";
          e.status = 1;
          return e;
        }
        const int value = c == 'b'   ? f.border
                          : c == 'h' ? f.height
                          : c == 'w' ? f.width
                          : c == 'x' ? f.x
                                     : f.y;
        e.out += std::to_string(value);
      } else {
        // A bad character is met only when its turn comes, so earlier values are still printed,
        // and a missing window before it is reported instead.
        e.err = usage;
        e.status = 1;
        return e;
      }
      // Blanks separate the values of one window and a newline ends them: "wh" on a window of 400
      // by 300 gives "400 300\n".
      e.out += i + 1 < letters.size() ? ' ' : '\n';
    }
  }
  return e;
}

TEST(queltBadInput, ArgumentVectors) {
  const std::string display = support::xserver().display();
  support::Windows windows(display);
  std::vector<xcb_window_t> ids = {windows.root(), 0};
  const xcb_window_t parent = windows.create(windows.root(), {-20, -30, 400, 300, 3});
  windows.map(parent);
  ids.push_back(parent);
  ids.push_back(windows.create(parent, {5, 6, 70, 80, 1}, true));
  const xcb_window_t child = windows.create(parent, {-7, 8, 9, 10, 0});
  windows.map(child);
  ids.push_back(child);
  const xcb_window_t gone = windows.create(windows.root(), {1, 1, 1, 1, 0});
  windows.destroy(gone);
  ids.push_back(gone);
  Server server(windows.connection());

  Generator gen(4242);
  // The forms strtoul's hexadecimal reading accepts or ignores, for an id.
  auto idText = [&](xcb_window_t w) -> std::string {
    char hex[16];
    std::snprintf(hex, sizeof hex, gen.chance(50) ? "%x" : "%X", w);
    std::string digits = hex;
    switch (gen.below(9)) {
      case 0:
        return digits;
      case 1:
        return "0x" + digits;
      case 2:
        return "0X" + digits;
      case 3:
        return " \t\n0x" + digits;
      case 4:
        return "+" + digits;
      case 5:
        return "-" + digits;
      case 6:
        return digits + gen.pick<std::string>({"g", "zz", " 1", "\xff", "0x"});
      case 7:
        return "1" + std::string(8 - std::min<size_t>(8, digits.size()), '0') + digits;
      default:
        return std::string(40, 'f') + digits;  // over 64 bits: saturates
    }
  };
  auto anyId = [&]() -> std::string {
    switch (gen.below(6)) {
      case 0:
        return gen.bytes();
      case 1:
        return "";
      case 2:
        return gen.from("0123456789abcdefABCDEFxX+- ", 20);
      default:
        return idText(gen.pick(ids));
    }
  };
  auto letters = [&]() -> std::string {
    switch (gen.below(8)) {
      case 0:
        return gen.bytes();
      case 1:
        return "-h" + gen.from("abhimowxy-", 3);
      case 2:
        return std::string(20000, 'i');  // one long line, no requests
      case 3:
        return gen.from("bhiwxy", 12) + gen.from("mo", 1) + gen.from("bhiwxy", 3);
      default: {
        // Every letter and now and then a character outside the table.
        std::string text = gen.from("bhimowxy", 8);
        if (gen.chance(30))
          text.insert(gen.below(text.size() + 1), 1, static_cast<char>(1 + gen.below(255)));
        return text;
      }
    }
  };

  std::vector<Args> vectors;
  std::vector<support::Command> commands;
  const int vectorsToRun = vectorCount(3000);
  for (int i = 0; i < vectorsToRun; ++i) {
    Args args;
    const size_t count = gen.pick<size_t>({0, 1, 1, 2, 2, 2, 3, 4});
    for (size_t k = 0; k < count; ++k) args.push_back(k == 0 && count > 1 ? letters() : anyId());
    auto c = support::command(QUELT_PATH, args, {"DISPLAY=" + display});
    c.argv[0] = "quelt";
    commands.push_back(c);
    vectors.push_back(args);
  }

  std::map<int, int> statuses;
  runAll(commands, [&](size_t i, const support::Result& r) {
    SCOPED_TRACE("quelt" + show(vectors[i]));
    const Expected e = model(vectors[i], server);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitCode, e.status);
    EXPECT_EQ(r.err, e.err);
    if (r.out != e.out) {
      ADD_FAILURE() << "stdout differs:\n"
                    << r.out.substr(0, 300) << "\nexpected:\n"
                    << e.out.substr(0, 300);
    }
    ++statuses[r.exitCode];
  });
  std::printf("  quelt: %d vectors; status 0: %d, status 1: %d\n", vectorsToRun, statuses[0],
              statuses[1]);
  EXPECT_GT(statuses[0], 0);
  EXPECT_GT(statuses[1], 0);
}

}  // namespace
