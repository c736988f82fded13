#pragma once
// A directory of per-interface entities keyed by their own interface id.
#include "orba/Collection.h"
#include "orba/Entity.h"
#include "base/IntfId.h"

namespace Interface {

/// `Derived` is the directory type, `S` the member type (it has `intfId()`). A change of one
/// entry gives reactors `onIntfStatus(id)`, removals included; only `intfStatusNotifyAll`
/// gives `onIntfStatus()`.
template <class Derived, class S>
class StatusDir : public Orba::Entity {
 public:
  using Members = Orba::Collection<Strand::IntfId, Orba::Ptr<S>>;
  explicit StatusDir(Orba::Name name) : Entity(std::move(name)) {}

  Orba::Ptr<S> intfStatus(Strand::IntfId id) const {
    auto const* s = intfStatus_.find(id);
    return s ? *s : nullptr;
  }
  /// Enters `s` under its own id, replacing another entity there.
  void intfStatusIs(Orba::Ptr<S> const& s) {
    if (!s) return;
    Strand::IntfId const id = s->intfId();
    if (!intfStatus_.set(id, s)) return;
    s->parentIs(this);
    notifyKey(id);
  }
  Orba::Ptr<S> intfStatusDel(Strand::IntfId id) {
    auto s = intfStatus_.take(id);
    if (!s) return nullptr;
    notifyKey(id);
    return *s;
  }
  /// Removes every entry, each with its own per-key notification.
  void intfStatusDelAll() {
    while (!intfStatus_.empty()) intfStatusDel(intfStatus_.iterator().key());
  }
  void intfStatusNotifyAll() const {
    this->template notify<NotifieeConst>([](NotifieeConst* n) { n->onIntfStatus(); });
  }
  std::size_t intfStatuss() const noexcept { return intfStatus_.size(); }
  typename Members::IteratorConst intfStatusIteratorConst() const { return intfStatus_.iterator(); }

  class NotifieeConst : public Orba::NotifieeOf<Derived> {
   public:
    virtual void onIntfStatus(Strand::IntfId) {}
    virtual void onIntfStatus() {}
  };

 private:
  void notifyKey(Strand::IntfId id) {
    this->template notify<NotifieeConst>([id](NotifieeConst* n) { n->onIntfStatus(id); });
  }
  Members intfStatus_;
};

}  // namespace Interface
