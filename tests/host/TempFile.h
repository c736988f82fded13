/*
 * Gives a test a path marked with its process id, so that test processes running at once keep
 * apart, and clears it both before use and at the end.
 */
#pragma once
// A file of the test's own under the test temp directory, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class TempFile {
 public:
  explicit TempFile(std::string const& name)
      : path_(std::filesystem::path(testing::TempDir()) /
              (std::to_string(::getpid()) + "-" + name)) {
    std::filesystem::remove(path_);
  }
  TempFile(std::string const& name, std::string const& contents) : TempFile(name) {
    // The temporary stream closes at the end of this statement, so the contents are readable
    // afterwards.
    std::ofstream(path_, std::ios::binary) << contents;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  TempFile(TempFile const&) = delete;
  TempFile& operator=(TempFile const&) = delete;

  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};
