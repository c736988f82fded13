// cdpd: runs the CDP agent plug-in as its framework would, on a state database from a file.
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "host/CommandLine.h"
#include "host/Daemon.h"
#include "host/json/InputError.h"
#include "host/log/Log.h"
#include "host/Privileges.h"
#include "host/control/ControlServer.h"
#include "host/control/StatusCommand.h"

namespace {

/// Running out of descriptors is the system's refusal, not a mistake in what was given (exit 1),
/// and the limit that was hit is worth saying.
bool outOfDescriptors(std::string_view message) { return message.find(std::strerror(EMFILE)) != std::string_view::npos; }

std::string withTheLimit(std::string message) {
  rlimit lim{};
  if (!outOfDescriptors(message) || message.find(std::strerror(ENFILE)) != std::string::npos ||
      getrlimit(RLIMIT_NOFILE, &lim) != 0) {
    return message;  // none left in the whole system is no limit of this process
  }
  return message + " (at most " + std::to_string(lim.rlim_cur) + " open files are allowed: ulimit -n)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "status") {
    return host::StatusCommand::run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  }
  host::Log const log;
  host::CommandLine const line = host::CommandLine::parsed(argc, argv);
  if (!line.run()) {
    if (line.exitCode() == 0) std::cout << line.message() << '\n';
    else host::Log::line(host::Log::Priority::error) << line.message() << '\n';
    return line.exitCode();
  }
  try {
    if (line.options().user) {
      if (!line.options().controlPath) host::ControlServer::doPrepareRunDirectoryFor(*line.options().user);
      host::Privileges::doSwitchTo(*line.options().user, !line.options().pcapPath);
    }
    host::Daemon daemon(line.options());
    return daemon.run();
  } catch (host::InputError const& e) {
    if (outOfDescriptors(e.what())) {
      host::Log::line(host::Log::Priority::error) << withTheLimit(e.what()) << '\n';
      return 1;
    }
    host::Log::line(host::Log::Priority::error) << e.what() << '\n';
    return host::CommandLine::exitUsage;
  } catch (std::exception const& e) {
    host::Log::line(host::Log::Priority::error) << withTheLimit(std::string("cdpd: ") + e.what()) << '\n';
    return 1;
  }
}
