#pragma once
// One line per chosen interface saying whether it sends, and if not why, printed at start
// and again whenever that line would read differently.
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "host/kernel/InterfaceChooser.h"
#include "host/kernel/KernelModel.h"

namespace host {

class KernelFeedback {
 public:
  KernelFeedback(KernelModel const& model, InterfaceChooser const& chooser, std::ostream& out)
      : model_(model), chooser_(chooser), out_(out) {}

  /// Prints the line of every name in `dirty` that is or was chosen and reads differently now,
  /// and the warning of one newly left out.
  void doReport(KernelDirty const& dirty);
  /// How many interfaces are chosen now.
  std::size_t chosen() const noexcept { return lines_.size(); }
  /// How many chosen interfaces send now.
  std::size_t sending() const noexcept { return lines_.size() - idle_.size(); }
  /// The first chosen interface by name that does not send, and why; empty when all send.
  std::pair<std::string, std::string> firstIdle() const;
  /// What the line of `name` says, or empty when it is not chosen.
  std::string statusOf(std::string const& name) const;

 private:
  /// Why `l` is left out though the patterns take it, or a member of a chosen port-channel.
  char const* leftOut(KernelLink const& l) const;

  KernelModel const& model_;
  InterfaceChooser const& chooser_;
  std::ostream& out_;
  std::map<std::string, std::string> lines_;
  std::map<std::string, int> indexes_;  // of the chosen names: a rename is told as one
  std::set<std::string> warned_;
  std::set<std::string> idle_;  // chosen, not sending
};

}  // namespace host
