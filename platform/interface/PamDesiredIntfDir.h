#pragma once
// The interfaces for which packet access is wanted.
#include "orba/Collection.h"
#include "orba/Entity.h"
#include "base/IntfId.h"

namespace Interface {

/// One entry per interface, whoever asked. Entering an interface that is already entered, or
/// withdrawing one that is absent, changes nothing and notifies nobody.
class PamDesiredIntfDir : public Orba::Entity {
 public:
  using Entries = Orba::Collection<Strand::IntfId, bool>;
  explicit PamDesiredIntfDir(Orba::Name name) : Entity(std::move(name)) {}

  bool intfDesired(Strand::IntfId id) const {
    bool const* v = intfDesired_.find(id);
    return v && *v;
  }
  void intfDesiredIs(Strand::IntfId id, bool desired);
  void intfDesiredDel(Strand::IntfId id);
  std::size_t intfDesireds() const noexcept { return intfDesired_.size(); }
  Entries::IteratorConst intfDesiredIteratorConst() const { return intfDesired_.iterator(); }
  /// Number of writes (entries and withdrawals) ever asked for, changed or not.
  U64 writes() const noexcept { return writes_; }

  class NotifieeConst : public Orba::NotifieeOf<PamDesiredIntfDir> {
   public:
    virtual void onIntfDesired(Strand::IntfId) {}
  };

  Orba::Type const& fwkType() const override { return fwkTypeStatic(); }
  static Orba::Type const& fwkTypeStatic();
  static Orba::TypeDescription fwkDescription();

 private:
  Entries intfDesired_;
  U64 writes_ = 0;
};

}  // namespace Interface
