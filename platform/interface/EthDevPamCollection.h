/*
 * Maps interface ids to packet-access objects and announces each stored or removed entry by its
 * id. A watcher then calls intfPam() with that id: a pointer means the entry is there, an empty
 * result means it has gone.
 */
#pragma once
// The packet access the packet-access manager has opened, per interface.
#include "orba/Collection.h"
#include "orba/Entity.h"
#include "strand/Pam.h"

namespace Interface {

// Entries share ownership, so an object stays alive while it is listed, but removing it does not
// close it.
class EthDevPamCollection : public Orba::Entity {
 public:
  using Entries = Orba::Collection<Strand::IntfId, Orba::Ptr<Strand::Pam>>;
  explicit EthDevPamCollection(Orba::Name name) : Entity(std::move(name)) {}

  Orba::Ptr<Strand::Pam> intfPam(Strand::IntfId id) const {
    auto const* p = intfPam_.find(id);
    return p ? *p : nullptr;
  }
  void intfPamIs(Strand::IntfId id, Orba::Ptr<Strand::Pam> const& pam);
  Orba::Ptr<Strand::Pam> intfPamDel(Strand::IntfId id);
  std::size_t intfPams() const noexcept { return intfPam_.size(); }
  Entries::IteratorConst intfPamIteratorConst() const { return intfPam_.iterator(); }

  /// Its watcher holds it writable (the agent's packet-access collection input).
  class Notifiee : public Orba::NotifieeOf<EthDevPamCollection, EthDevPamCollection> {
   public:
    virtual void onIntfPam(Strand::IntfId) {}
    virtual void onIntfPam() {}
  };

  // Returns the same object as fwkTypeStatic(), so the type is available with or without an
  // instance.
  Orba::Type const& fwkType() const override { return fwkTypeStatic(); }
  static Orba::Type const& fwkTypeStatic();
  static Orba::TypeDescription fwkDescription();

 private:
  Entries intfPam_;
};

}  // namespace Interface
