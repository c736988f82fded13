#pragma once
// An output file this process makes, removed again when start-up fails after making it.
#include <sys/types.h>

#include <string>

namespace host {

/// Notes at construction whether `path` exists. A file that was there before (or "-", standard
/// output) is never removed: only one this process made, still the same file, and not kept.
class CreatedFile {
 public:
  explicit CreatedFile(std::string path);
  /// Removes the file unless it was kept, if this process made it and it is still that file.
  ~CreatedFile();
  CreatedFile(CreatedFile const&) = delete;
  CreatedFile& operator=(CreatedFile const&) = delete;

  /// The file has just been made (opened for writing): notes which file it is.
  void doNoteMade();
  /// Start-up went through: the file stays.
  void doKeep() noexcept { kept_ = true; }

 private:
  std::string const path_;
  bool const existed_;
  bool made_ = false;
  bool kept_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace host
