/*
 * Keeps the state of Ethernet interfaces and tells reactors when it changes. Each setter compares
 * first, stores, and only then notifies, so a callback reads the new value and a repeated write
 * stays silent. Callbacks carry no value: a reactor reads it back from its notifier.
 */
#include "interface/EthIntfStatus.h"

namespace Interface {

EthIntfStatus::EthIntfStatus(Strand::IntfId intfId) : Entity(intfId.stringValue()), intfId_(intfId) {}

// A function-local static is built on first call, so a derived type that asks for this one as its
// parent finds it built, whatever order files are initialized in.
Orba::Type const& EthIntfStatus::fwkTypeStatic() {
  static Orba::Type const type("Interface::EthIntfStatus", &Entity::fwkTypeStatic(), &EthIntfStatus::fwkDescription);
  return type;
}

void EthIntfStatus::forwardingModelIs(S32 v) {
  if (v == forwardingModel_) return;
  forwardingModel_ = v;
  notify<NotifieeConst>([](NotifieeConst* n) { n->onForwardingModel(); });
}

void EthIntfStatus::addrIs(Strand::EthAddr const& a) {
  if (a == addr_) return;
  addr_ = a;
  notify<NotifieeConst>([](NotifieeConst* n) { n->onAddr(); });
}

Orba::Type const& EthPhyIntfStatus::fwkTypeStatic() {
  static Orba::Type const type("Interface::EthPhyIntfStatus", &EthIntfStatus::fwkTypeStatic(), &EthPhyIntfStatus::fwkDescription);
  return type;
}

void EthPhyIntfStatus::linkStatusIs(S32 v) {
  if (v == linkStatus_) return;
  linkStatus_ = v;
  notifyDerived<NotifieeConst>([](NotifieeConst* n) { n->onLinkStatus(); });
}

Orba::Type const& EthLagIntfStatus::fwkTypeStatic() {
  static Orba::Type const type("Interface::EthLagIntfStatus", &EthIntfStatus::fwkTypeStatic(), &EthLagIntfStatus::fwkDescription);
  return type;
}

Orba::Ptr<EthIntfStatus const> EthLagIntfStatus::member(Strand::IntfId intfId) const {
  // The lookup gives a pointer to the stored reference, so null can also mean a member entered
  // without a status; `memberHas` tells the two apart.
  auto const* m = member_.find(intfId);
  return m ? *m : nullptr;
}

void EthLagIntfStatus::memberIs(Strand::IntfId intfId, Orba::Ptr<EthIntfStatus const> const& status) {
  // A new key counts as a change even with a null `status`, so such a member is announced too.
  if (!member_.set(intfId, status)) return;
  notifyDerived<NotifieeConst>([&](NotifieeConst* n) { n->onMember(intfId); });
}

void EthLagIntfStatus::memberDel(Strand::IntfId intfId) {
  if (!member_.take(intfId)) return;
  notifyDerived<NotifieeConst>([&](NotifieeConst* n) { n->onMember(intfId); });
}

// Takes a fresh iterator each round, because `memberDel` has just removed the first member.
void EthLagIntfStatus::memberDelAll() {
  while (!member_.empty()) memberDel(member_.iterator().key());
}

void EthLagIntfStatus::memberNotifyAll() const {
  notifyDerived<NotifieeConst>([](NotifieeConst* n) { n->onMember(); });
}

}  // namespace Interface
