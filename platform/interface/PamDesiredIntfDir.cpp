/*
 * Records per interface whether packet access is wanted, counting each write before testing
 * whether it changes anything.
 */
#include "interface/PamDesiredIntfDir.h"

namespace Interface {

Orba::Type const& PamDesiredIntfDir::fwkTypeStatic() {
  static Orba::Type const type("Interface::PamDesiredIntfDir", &Entity::fwkTypeStatic(), &PamDesiredIntfDir::fwkDescription);
  return type;
}

// False is stored as an entry of its own, so entering false for an absent interface also notifies.
void PamDesiredIntfDir::intfDesiredIs(Strand::IntfId id, bool desired) {
  ++writes_;
  if (!intfDesired_.set(id, desired)) return;
  notify<NotifieeConst>([id](NotifieeConst* n) { n->onIntfDesired(id); });
}

void PamDesiredIntfDir::intfDesiredDel(Strand::IntfId id) {
  ++writes_;
  if (!intfDesired_.take(id)) return;
  notify<NotifieeConst>([id](NotifieeConst* n) { n->onIntfDesired(id); });
}

}  // namespace Interface
