/*
 * Derives the mount path and the entity name from a listed path.
 */
#include "config/StatePaths.h"

#include <string_view>

#include "cairn/Cairn.h"

namespace StatePaths {

std::string StatePath::mountPath() const { return cellLocal ? Cell::path(path, 0) : std::string(path); }

std::string StatePath::entityName() const {
  std::string_view const p = path;
  // "sys/net/status" gives "status". Without a slash rfind() returns npos, and npos + 1 wraps to
  // 0, so the whole path is returned.
  return std::string(p.substr(p.rfind('/') + 1));
}

}  // namespace StatePaths
