#include "host/CreatedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

/// Anything there, or a failure other than its absence, counts as existing: nothing is removed
/// that might have been someone else's.
bool exists(std::string const& path) {
  struct stat st {};
  return path == "-" || lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

CreatedFile::CreatedFile(std::string path) : path_(std::move(path)), existed_(exists(path_)) {}

CreatedFile::~CreatedFile() {
  if (kept_ || !made_) return;
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_) {
    unlink(path_.c_str());
  }
}

void CreatedFile::doNoteMade() {
  struct stat st {};
  if (existed_ || lstat(path_.c_str(), &st) != 0) return;
  made_ = true;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
}

}  // namespace host
