/*
 * Slots link themselves into the owner's set as they are constructed, and the set walks that list
 * to switch, retire or release their reactors. Slots are not unlinked, so no walk may follow their
 * destruction.
 */
#include "orba/ReactorSlot.h"

namespace Orba {

ReactorSlotBase::ReactorSlotBase(ReactorSet& set) noexcept {
  if (set.last_) set.last_->next_ = this;
  else set.first_ = this;
  set.last_ = this;
}

void ReactorSlotBase::doDrop() {
  if (!reactor_) return;
  // Keeps the reactor alive should one of these calls empty the slot.
  Ptr<NotifieeBase> const r = reactor_;
  r->isBeingDestroyedIs(true);
  r->hasNotificationActiveIs(false);
  doRelease();
}

void ReactorSlotBase::doRelease() noexcept {
  if (!reactor_) return;
  ownerDel_(reactor_.ptr());
  reactor_ = nullptr;  // a clock reactor takes its pending firing with it
}

bool ReactorSet::hasNotificationActiveIs(PtrInterface& owner, bool active) {
  if (active == owner.hasNotificationActive()) return false;
  // The qualified call sets the flag directly; a virtual one would re-enter an owner's override
  // that forwards here.
  owner.PtrInterface::hasNotificationActiveIs(active);
  for (ReactorSlotBase* s = first_; s; s = s->next_) {
    if (s->reactor_) s->reactor_->hasNotificationActiveIs(active);
  }
  return true;
}

void ReactorSet::isBeingDestroyedIs(PtrInterface& owner, bool v) {
  for (ReactorSlotBase* s = first_; s; s = s->next_) {
    if (s->reactor_) s->reactor_->isBeingDestroyedIs(v);
  }
  owner.PtrInterface::isBeingDestroyedIs(v);
}

void ReactorSet::doTeardown() noexcept {
  for (ReactorSlotBase* s = first_; s; s = s->next_) s->doRelease();
}

}  // namespace Orba
