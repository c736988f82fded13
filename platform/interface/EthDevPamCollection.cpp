/*
 * Stores and removes packet access by interface, notifying watchers by key after the change.
 */
#include "interface/EthDevPamCollection.h"

namespace Interface {

Orba::Type const& EthDevPamCollection::fwkTypeStatic() {
  static Orba::Type const type("Interface::EthDevPamCollection", &Entity::fwkTypeStatic(), &EthDevPamCollection::fwkDescription);
  return type;
}

void EthDevPamCollection::intfPamIs(Strand::IntfId id, Orba::Ptr<Strand::Pam> const& pam) {
  // A null pointer is refused, so a stored entry is non-null and an empty lookup means absent.
  if (!pam || !intfPam_.set(id, pam)) return;
  notify<Notifiee>([id](Notifiee* n) { n->onIntfPam(id); });
}

Orba::Ptr<Strand::Pam> EthDevPamCollection::intfPamDel(Strand::IntfId id) {
  auto p = intfPam_.take(id);
  if (!p) return nullptr;
  notify<Notifiee>([id](Notifiee* n) { n->onIntfPam(id); });
  // Handed back unclosed; closing is up to the caller.
  return *p;
}

}  // namespace Interface
