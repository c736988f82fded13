#pragma once
// Whole-file reads for the input files the host takes.
#include <cstddef>
#include <string>

namespace host {

/// Larger than any state or script file a switch needs (10^5 interfaces take about 20 MB).
inline constexpr std::size_t textFileMax = std::size_t{256} << 20;

/// The bytes of `path`, a regular file of at most textFileMax bytes. Opens without blocking (a
/// FIFO or device renamed over a file cannot stall the reader) and gives up when SIGINT or
/// SIGTERM waits to be taken, so that a large read never delays a stop. Throws InputError
/// "PATH:1:1: cannot read: REASON".
std::string readTextFile(std::string const& path);

}  // namespace host
