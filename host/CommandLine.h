#pragma once
// The cdpd command line: either options to run with, or what to print before exiting.
#include <string>
#include <vector>

#include "host/Options.h"

namespace host {

class CommandLine {
 public:
  static constexpr int exitUsage = 2;

  /// `args` without the program name. Never exits: bad usage yields exitCode() 2 and a
  /// one-line message(), --help yields 0 and the usage text.
  static CommandLine parsed(std::vector<std::string> const& args);
  static CommandLine parsed(int argc, char const* const* argv);

  /// True when the program should run with options(); otherwise print message() and exit
  /// with exitCode() (usage on standard output, errors on standard error).
  bool run() const noexcept { return run_; }
  Options const& options() const noexcept { return options_; }
  int exitCode() const noexcept { return exitCode_; }
  std::string const& message() const noexcept { return message_; }

  /// libcdpagent.so in the directory of the running program, or the bare name (for the
  /// loader's search) when that directory cannot be found.
  static std::string defaultPluginPath();

 private:
  CommandLine() = default;

  bool run_ = false;
  Options options_;
  int exitCode_ = 0;
  std::string message_;
};

}  // namespace host
