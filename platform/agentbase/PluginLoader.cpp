#include "agentbase/PluginLoader.h"

#include <dlfcn.h>

namespace AgentBase {

std::string factorySymbol(std::string const& qualifiedName) {
  std::string symbol = "_ZN";
  std::size_t start = 0;
  for (;;) {
    std::size_t const end = qualifiedName.find("::", start);
    std::string const part = qualifiedName.substr(start, end == std::string::npos ? std::string::npos : end - start);
    symbol += std::to_string(part.size()) + part;
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // One parameter: std::string (the new ABI's std::__cxx11::basic_string<char>).
  return symbol + "ENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";
}

Plugin loadPlugin(std::string const& path, std::string const& qualifiedName, std::string* error) {
  // Never unloaded: the type registry and traces keep pointers into it after its agent is gone.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    *error = dlerror();
    return {};
  }
  void* sym = dlsym(handle, factorySymbol(qualifiedName).c_str());
  if (!sym) {
    *error = path + ": no factory " + qualifiedName;
    return {};
  }
  // The factory returns a counted reference to its own agent type, whose first base is CAgent:
  // the same single pointer, so it is called through the base type.
  return {handle, reinterpret_cast<AgentFactory>(sym)};
}

}  // namespace AgentBase
