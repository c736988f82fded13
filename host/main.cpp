// cdpd: runs the CDP agent plug-in as its framework would, on a state database from a file.
#include <sys/resource.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <system_error>

#include "host/CommandLine.h"
#include "host/Daemon.h"
#include "host/FifoReaderWait.h"
#include "host/MemoryReserve.h"
#include "host/OutOfMemory.h"
#include "host/json/InputError.h"
#include "host/log/Log.h"
#include "host/Privileges.h"
#include "host/control/ControlServer.h"
#include "host/ReloadCommand.h"
#include "host/SignalWatch.h"
#include "host/control/StatusCommand.h"
#include "host/neighbors/NeighborStatusText.h"
#include "host/neighbors/NeighborsCommand.h"

namespace {

/// The errno an error carries, or 0 for one about what was given.
int systemErrorOf(std::exception const& e) {
  if (auto const* input = dynamic_cast<host::InputError const*>(&e)) return input->systemError();
  if (auto const* system = dynamic_cast<std::system_error const*>(&e)) {
    std::error_category const& c = system->code().category();
    if (c == std::generic_category() || c == std::system_category()) return system->code().value();
  }
  return 0;
}

/// Running out of descriptors is the system's refusal, not a mistake in what was given (exit 1).
bool outOfDescriptors(int err) { return err == EMFILE || err == ENFILE; }

/// The limit that was hit is worth saying; none left in the whole system is no limit of this process.
std::string withTheLimit(std::string message, int err) {
  rlimit lim{};
  if (err != EMFILE || getrlimit(RLIMIT_NOFILE, &lim) != 0) return message;
  return message + " (at most " + std::to_string(lim.rlim_cur) + " open files are allowed: ulimit -n)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "neighbors") {
    return host::NeighborsCommand::run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr,
                                       [](auto const& path, auto const& request) { return host::StatusCommand::query(path, request); },
                                       host::ControlServer::defaultPath());
  }
  if (argc > 1 && std::string(argv[1]) == "status") {
    return host::StatusCommand::run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr,
                                    host::neighborsStatusText);
  }
  host::Log const log;
  // Enough to free a state of half a million interfaces while memory has run out.
  host::MemoryReserve::doInstall(std::size_t{8} << 20);
  if (argc > 1 && std::string(argv[1]) == "reload") {
    return host::ReloadCommand::run(std::vector<std::string>(argv + 2, argv + argc), std::cerr);
  }
  // A reload asked for while the state is first read is done once cdpd runs.
  host::SignalWatch::doHold({SIGHUP});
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
  } catch (host::FifoReaderWait::Stopped const&) {
    return 0;
  } catch (host::InputError const& e) {
    int const err = e.systemError();
    host::Log::line(host::Log::Priority::error) << withTheLimit(e.what(), err) << '\n';
    return outOfDescriptors(err) ? 1 : host::CommandLine::exitUsage;
  } catch (std::bad_alloc const&) {
    host::Log::line(host::Log::Priority::error) << "cdpd: " << host::outOfMemory() << '\n';
    return 1;
  } catch (std::exception const& e) {
    host::Log::line(host::Log::Priority::error) << withTheLimit(std::string("cdpd: ") + e.what(), systemErrorOf(e))
                                                << '\n';
    return 1;
  }
}
