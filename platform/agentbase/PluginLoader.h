#pragma once
// Loads an agent plug-in and finds its factory.
#include <string>

#include "agentbase/CAgent.h"

namespace AgentBase {

/// A loaded plug-in; the library stays loaded for the life of the process.
struct Plugin {
  void* handle = nullptr;
  AgentFactory factory = nullptr;
};

/// Opens the shared library at `path` and finds the factory `qualifiedName` (for example
/// "Cdp::Agent::cdpAgentFactory"), a C++ function taking an `Orba::Name`. The returned counted
/// reference is to an agent whose first base is `CAgent`. On failure returns an empty plug-in
/// and sets `error`.
Plugin loadPlugin(std::string const& path, std::string const& qualifiedName, std::string* error);

/// The Itanium-ABI symbol of a function `qualifiedName(Orba::Name)`.
std::string factorySymbol(std::string const& qualifiedName);

}  // namespace AgentBase
