#include "host/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/InputError.h"

namespace host {

namespace {

[[noreturn]] void failRead(std::string const& path, int err) {
  throw InputError(path + ": cannot read: " + std::strerror(err));
}

}  // namespace

std::string readTextFile(std::string const& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) failRead(path, errno);
  std::string text;
  char buffer[8192];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
  // A directory opens fine on Linux and fails only here, with EISDIR.
  if (std::ferror(file.get())) failRead(path, errno);
  return text;
}

}  // namespace host
