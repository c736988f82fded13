#include "orba/ActivityManagerConfig.h"

namespace Orba {

ActivityManagerConfig::ActivityManagerConfig(Clock::Mode mode)
    : Entity("activityManagerConfig"), clock_(new Clock("clock", mode)) {
  clock_->parentIs(this);
}

Type const& ActivityManagerConfig::fwkTypeStatic() {
  static Type const type("Orba::ActivityManagerConfig", &Entity::fwkTypeStatic());
  return type;
}

Ptr<ActivityManagerConfig> ActivityManagerConfig::singletonIs(Clock::Mode mode) {
  Ptr<ActivityManagerConfig> c(new ActivityManagerConfig(mode));
  singletonAdd(fwkTypeStatic().name(), c);
  return c;
}

// Asked for at every frame sent and every clock read: the lookup by name is done once per
// change of the singletons.
Ptr<ActivityManagerConfig> ActivityManagerConfig::singleton() {
  static ActivityManagerConfig* cached = nullptr;  // held by the singletons while current
  static U64 generation = 0;
  if (cached && generation == singletonGeneration()) return Ptr<ActivityManagerConfig>(cached);
  Ptr<ActivityManagerConfig> c = Entity::singletonIs<ActivityManagerConfig>();
  cached = c.ptr();
  generation = singletonGeneration();
  return c;
}

}  // namespace Orba
