// Descriptions of the object framework's own types.
#include "orba/ActivityManagerConfig.h"
#include "orba/Description.h"

namespace Orba {

TypeDescription Entity::fwkDescription() {
  return Describe<Entity>().value("name", &Entity::name).backReference("parent", &Entity::parent);
}

TypeDescription Clock::fwkDescription() {
  return Describe<Clock>()
      .value("mode", &Clock::mode)
      .value("now", &Clock::now)
      .value("nextTime", &Clock::nextTime)
      .value("pending", &Clock::pending);
}

TypeDescription ActivityManagerConfig::fwkDescription() {
  return Describe<ActivityManagerConfig>().owned("clock", &ActivityManagerConfig::clock);
}

namespace {
// Registered at load, so that a look-up by name finds them before any object is asked.
[[maybe_unused]] Type const* const registered[] = {&PtrInterface::fwkTypeStatic(), &Entity::fwkTypeStatic(),
                                                   &Clock::fwkTypeStatic(), &ActivityManagerConfig::fwkTypeStatic()};
}  // namespace

}  // namespace Orba
