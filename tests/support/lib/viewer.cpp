#include "viewer.h"

#include <cstdlib>
#include <stdexcept>

#include "tempdir.h"

namespace support {
namespace {

std::string decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '%': "a%20b" gives "a b", while the '%' in "5%2" is kept as
    // it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void installViewer(const std::string& dir, const std::string& name) {
  writeFile(dir + "/" + name, readFile(FAKE_VIEWER_PATH), 0755);
}

void makeRotationFixture(const std::string& root, const std::string& picture) {
  // `root` may exist already, but its bin and pics may not: makeDir throws on an existing
  // directory, so this works once per root.
  if (!exists(root)) makeDir(root);
  makeDir(root + "/bin");
  installViewer(root + "/bin");
  makeDir(root + "/pics");
  writeFile(root + "/pics/" + picture, "");
}

std::vector<ViewerCall> readViewerLog(const std::string& log) {
  std::vector<ViewerCall> calls;
  if (!exists(log)) return calls;
  std::string text = readFile(log);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without its newline is a record still being written or cut short.
    if (end == std::string::npos) throw std::runtime_error("viewer log: unfinished record");
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Only the first blank separates, so a value may hold more of them; a line without one, such
    // as "end", is all key.
    size_t blank = line.find(' ');
    std::string key = line.substr(0, blank);
    std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "call") {
      calls.emplace_back();
      calls.back().pid = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
      continue;
    }
    if (calls.empty()) throw std::runtime_error("viewer log: field outside a record");
    ViewerCall& call = calls.back();
    if (key == "started")
      call.started = std::chrono::nanoseconds(std::strtoll(value.c_str(), nullptr, 10));
    else if (key == "arg")
      call.argv.push_back(decode(value));
    else if (key == "fd0")
      call.stdinTarget = decode(value);
    else if (key == "fd1")
      call.stdoutTarget = decode(value);
    else if (key == "fd2")
      call.stderrTarget = decode(value);
    else if (key == "extra")
      call.extraFds.push_back(decode(value));
    else if (key == "cwd")
      call.cwd = decode(value);
    else if (key == "env")
      call.env.push_back(decode(value));
    else if (key != "end")
      throw std::runtime_error("viewer log: unknown field " + key);
  }
  return calls;
}

}  // namespace support
