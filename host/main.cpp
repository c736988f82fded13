// cdpd: runs the CDP agent plug-in as its framework would, on a state database from a file.
#include <exception>
#include <iostream>

#include "host/CommandLine.h"
#include "host/Daemon.h"
#include "host/InputError.h"
#include "host/StatusCommand.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "status") {
    return host::StatusCommand::run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  }
  host::CommandLine const line = host::CommandLine::parsed(argc, argv);
  if (!line.run()) {
    (line.exitCode() == 0 ? std::cout : std::cerr) << line.message() << '\n';
    return line.exitCode();
  }
  try {
    host::Daemon daemon(line.options());
    return daemon.run();
  } catch (host::InputError const& e) {
    std::cerr << e.what() << '\n';
    return host::CommandLine::exitUsage;
  } catch (std::exception const& e) {
    std::cerr << "cdpd: " << e.what() << '\n';
    return 1;
  }
}
