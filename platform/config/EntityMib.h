#pragma once
// The entity MIB: what hardware the switch is and which software it runs.
#include "config/Config.h"

namespace EntityMib {

/// The index of a card slot within its chassis.
class ParentIndex {
 public:
  constexpr explicit ParentIndex(U32 v = 0) noexcept : value_(v) {}
  constexpr U32 value() const noexcept { return value_; }
  friend constexpr bool operator==(ParentIndex a, ParentIndex b) noexcept { return a.value_ == b.value_; }
  friend constexpr bool operator<(ParentIndex a, ParentIndex b) noexcept { return a.value_ < b.value_; }

 private:
  U32 value_;
};

/// A fixed-configuration switch, or a card: both carry a software revision.
class Card : public Orba::Entity {
 public:
  explicit Card(Orba::Name name, Orba::String8 softwareRev = {})
      : Entity(std::move(name)), softwareRev_(std::move(softwareRev)) {}
  Orba::String8 const& softwareRev() const noexcept { return softwareRev_; }
  void softwareRevIs(Orba::String8 v) { softwareRev_ = std::move(v); }
  ORBA_TYPE_DECL

 private:
  Orba::String8 softwareRev_;
};
using FixedSystem = Card;

class CardSlot : public Orba::Entity {
 public:
  explicit CardSlot(ParentIndex index) : Entity(std::to_string(index.value())), index_(index) {}
  ParentIndex index() const noexcept { return index_; }
  Orba::Ptr<Card const> const& card() const noexcept { return card_; }
  void cardIs(Orba::Ptr<Card const> const& c) { card_ = c; }
  ORBA_TYPE_DECL

 private:
  ParentIndex const index_;
  Orba::Ptr<Card const> card_;
};

class Chassis : public Orba::Entity {
 public:
  using Slots = Orba::Collection<ParentIndex, Orba::Ptr<CardSlot const>>;
  explicit Chassis(Orba::Name name) : Entity(std::move(name)) {}
  Orba::Ptr<CardSlot const> cardSlot(ParentIndex i) const {
    auto const* s = cardSlot_.find(i);
    return s ? *s : nullptr;
  }
  void cardSlotIs(Orba::Ptr<CardSlot const> const& s) { cardSlot_.set(s->index(), s); }
  Slots::IteratorConst cardSlotIteratorConst() const { return cardSlot_.iterator(); }
  ORBA_TYPE_DECL

 private:
  Slots cardSlot_;
};

/// "hardware/entmib": a fixed system, a chassis, or (while it is being filled in) neither.
/// Not watched by anybody, so its setters notify nobody.
class Status : public Orba::Entity {
 public:
  explicit Status(Orba::Name name) : Entity(std::move(name)) {}
  Orba::Ptr<FixedSystem const> const& fixedSystem() const noexcept { return fixedSystem_; }
  void fixedSystemIs(Orba::Ptr<FixedSystem const> const& f) { fixedSystem_ = f; }
  Orba::Ptr<Chassis const> const& chassis() const noexcept { return chassis_; }
  void chassisIs(Orba::Ptr<Chassis const> const& c) { chassis_ = c; }

  /// Nothing of it is notified: readers look when they need it.
  class NotifieeConst : public Orba::NotifieeOf<Status> {};
  ORBA_TYPE_DECL

 private:
  Orba::Ptr<FixedSystem const> fixedSystem_;
  Orba::Ptr<Chassis const> chassis_;
};

}  // namespace EntityMib

namespace Fru {
/// The slot of the card this process runs on; 1 until the host says otherwise.
U32 slotId() noexcept;
void slotIdIs(U32 id) noexcept;
}  // namespace Fru

