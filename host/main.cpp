// cdpd: runs the CDP agent plug-in as its framework would, on a state database from a file.
#include <exception>
#include <iostream>

#include "host/CommandLine.h"
#include "host/Daemon.h"
#include "host/InputError.h"
#include "host/Log.h"
#include "host/Privileges.h"
#include "host/StatusCommand.h"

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
      host::Privileges::doSwitchTo(*line.options().user, !line.options().pcapPath);
    }
    host::Daemon daemon(line.options());
    return daemon.run();
  } catch (host::InputError const& e) {
    host::Log::line(host::Log::Priority::error) << e.what() << '\n';
    return host::CommandLine::exitUsage;
  } catch (std::exception const& e) {
    host::Log::line(host::Log::Priority::error) << "cdpd: " << e.what() << '\n';
    return 1;
  }
}
