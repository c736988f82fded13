#pragma once
// What to say when memory ran out: that it did, and the limit that was hit, if this process has one.
#include <cstddef>
#include <string>

namespace host {

/// "out of memory", with " (at most N MiB of address space are allowed: ulimit -v)" or the data
/// limit's like it when one is set.
std::string outOfMemory();
/// The same into `text` (`size` bytes, 128 are enough), without allocating: for when nothing can be.
void doFormatOutOfMemory(char* text, std::size_t size) noexcept;

}  // namespace host
