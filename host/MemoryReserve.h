#pragma once
// Room kept back for when memory runs out. What must run then may need memory of its own: the
// destructors of what failed (the JSON library lists a tree's children to free them), taking
// back changes applied, a commit past which there is no way back. Without room the process
// would abort instead of saying why.
#include <cstddef>

namespace host {

class MemoryReserve {
 public:
  /// Keeps `bytes` back and installs the handler that gives them up: the first allocation that
  /// fails frees them and fails (or, while an error unwinds or the state database commits what
  /// it applied, takes them and goes on). Memory that runs out where no error may leave still
  /// stops the process with one line (exit 1).
  static void doInstall(std::size_t bytes);
  /// After an out-of-memory error was handled: keeps the room back again, if there is any.
  static void doRenew() noexcept;
};

}  // namespace host
