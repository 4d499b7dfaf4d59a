/*
 * Makes fixture files and directory trees and takes them down again with plain POSIX calls.
 * Failing to create, open or write something throws with errno's text, while removal ignores
 * errors, since the destructor runs it. Modes are set by a separate chmod or fchmod, so the umask
 * has no say in them.
 */
#include "tempdir.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace support {
namespace {

std::runtime_error failure(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + strerror(errno));
}

int removeOne(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// Tests take permissions away from their fixtures; give them back so that they can be removed.
int unlock(const char* path, const struct stat* st, int type, FTW*) {
  // Deleting an entry needs write and search permission on its directory, not on the entry, so
  // only directories change: 0500 becomes 0700, 0055 becomes 0755.
  if (type == FTW_D || type == FTW_DNR) chmod(path, (st->st_mode & 07777) | 0700);
  return 0;
}

}  // namespace

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/test.XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it gets a copy; `pattern` stays whole for the
  // error message.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw failure("mkdtemp", pattern);
  path_ = buffer.data();
  // Cases that drop privileges must still reach their fixtures.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() { removeAll(path_); }

void makeDir(const std::string& path, unsigned mode) {
  if (mkdir(path.c_str(), mode) != 0) throw failure("mkdir", path);
  chmod(path.c_str(), mode);
}

void writeFile(const std::string& path, const std::string& contents, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw failure("open", path);
  size_t done = 0;
  // write may take fewer bytes than asked, so each round goes on from `done`. Empty contents skip
  // the loop and leave an empty file.
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      close(fd);
      throw failure("write", path);
    }
    done += static_cast<size_t>(n);
  }
  fchmod(fd, mode);
  close(fd);
}

std::string readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw failure("open", path);
  std::string contents;
  char buffer[8192];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) contents.append(buffer, static_cast<size_t>(n));
  close(fd);
  return contents;
}

void removeAll(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  nftw(path.c_str(), unlock, 16, FTW_PHYS);
  // Contents come before their directory, because remove takes only an empty one. FTW_PHYS keeps
  // both walks from following symbolic links out of the tree.
  nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

// lstat looks at the link itself, so a dangling symbolic link exists.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace support
