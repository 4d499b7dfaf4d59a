// A fresh temporary directory for each test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace support {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Small file-system helpers for fixtures; each throws on failure.
void makeDir(const std::string& path, unsigned mode = 0755);
void writeFile(const std::string& path, const std::string& contents, unsigned mode = 0644);
std::string readFile(const std::string& path);
void removeAll(const std::string& path);
bool exists(const std::string& path);

}  // namespace support
