#pragma once
// Whole-file reads for the input files the host takes.
#include <cstddef>
#include <string>

namespace host {

/// Larger than any state or script file a switch needs (10^5 interfaces take about 15 MB), and
/// small enough that reading and checking it stays within seconds.
inline constexpr std::size_t textFileMax = std::size_t{64} << 20;

/// The bytes of `path`, a regular file of at most textFileMax bytes. Opens without blocking (a
/// FIFO or device renamed over a file cannot stall the reader) and gives up when SIGINT or
/// SIGTERM waits to be taken, so that a large read never delays a stop. Throws InputError
/// "PATH:1:1: cannot read: REASON".
std::string readTextFile(std::string const& path);

/// Whether SIGINT or SIGTERM is waiting to be taken (they are blocked and read from a signalfd),
/// for long work that should give way to a stop.
bool stopSignalWaiting();

}  // namespace host
