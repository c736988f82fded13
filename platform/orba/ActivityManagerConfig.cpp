#include "orba/ActivityManagerConfig.h"

namespace Orba {

ActivityManagerConfig::ActivityManagerConfig(Clock::Mode mode)
    : Entity("activityManagerConfig"), clock_(new Clock("clock", mode)) {
  clock_->parentIs(this);
}

Type const& ActivityManagerConfig::fwkTypeStatic() {
  static Type const type("Orba::ActivityManagerConfig", &Entity::fwkTypeStatic(), &ActivityManagerConfig::fwkDescription);
  return type;
}

Ptr<ActivityManagerConfig> ActivityManagerConfig::singletonIs(Clock::Mode mode) {
  Ptr<ActivityManagerConfig> c(new ActivityManagerConfig(mode));
  singletonAdd(fwkTypeStatic().name(), c);
  return c;
}

Ptr<ActivityManagerConfig> ActivityManagerConfig::singleton() {
  return Entity::singletonIs<ActivityManagerConfig>();
}

}  // namespace Orba
