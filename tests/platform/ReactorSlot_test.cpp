// The owner-reactor lifecycle: creation, re-pointing, the switch, retirement and teardown order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orba/ReactorSlot.h"

namespace {

using Log = std::vector<std::string>;

// The entity the reactors watch; ping() reaches those notifiees whose notification is switched on.
class Source : public Orba::Entity {
 public:
  explicit Source(Orba::Name name) : Entity(std::move(name)) {}
  class NotifieeConst : public Orba::NotifieeOf<Source> {
   public:
    virtual void onPing() {}
  };
  void ping() const {
    notify<NotifieeConst>([](NotifieeConst* n) { n->onPing(); });
  }
};

class Owner : public Orba::PtrInterface {
 public:
  // Each override writes its log line before it calls the base, so the log shows the order in
  // which the slot and the set make their calls.
  class Reactor : public Orba::OwnedReactor<Source::NotifieeConst, Owner> {
   public:
    using OwnedReactor::OwnedReactor;
    void onPing() override {
      // A reactor can outlive its owner when someone else holds it; owner_ is null by then and the
      // ping is ignored.
      if (owner_) owner_->handlePing(notifier()->name());
    }
    void onRepointed() override { owner_->log_->push_back("repointed " + notifier()->name()); }
    void hasNotificationActiveIs(bool active) override {
      if (owner_) owner_->log_->push_back(std::string(active ? "on " : "off ") + owner_->nameOf(this));
      OwnedReactor::hasNotificationActiveIs(active);
    }
    void isBeingDestroyedIs(bool v) override {
      if (owner_ && v) owner_->log_->push_back("retired " + owner_->nameOf(this));
      OwnedReactor::isBeingDestroyedIs(v);
    }
  };

  explicit Owner(Log* log) : log_(log) {}
  void hasNotificationActiveIs(bool active) override { reactors_.hasNotificationActiveIs(*this, active); }
  void isBeingDestroyedIs(bool v) override {
    reactors_.isBeingDestroyedIs(*this, v);
    // The set marks the owner as well as retiring the reactors, so this line tells whether the
    // mark was in place when the call came back.
    log_->push_back(isBeingDestroyed() ? "owner retired" : "owner not marked");
  }
  void handlePing(std::string const& from) {
    log_->push_back("ping " + from);
    if (dropOnPing) first.notifierDel();
  }
  // Any reactor not in the first slot is called "second". The expected "on first" therefore needs
  // the slot to hold its reactor before switching it on, and "off first" needs it held until after
  // the switch-off.
  std::string nameOf(Reactor const* r) const { return r == first.reactor() ? "first" : "second"; }

  bool dropOnPing = false;
  Log* const log_;
  // Declared before the slots, whose initialisers take a reference to it; destruction runs in
  // reverse, so it also outlives them.
  Orba::ReactorSet reactors_;
  Orba::ReactorSlot<Reactor, Owner> first{reactors_, this};
  Orba::ReactorSlot<Reactor, Owner> second{reactors_, this};

 private:
  // Teardown runs in the body, while the slots and log_ still exist.
  ~Owner() override {
    reactors_.doTeardown();
    log_->push_back("owner deleted");
  }
};

class ReactorSlotTest : public ::testing::Test {
 protected:
  // Declared first so that it is destroyed last: the owner still writes to it from its destructor.
  Log log;
  Orba::Ptr<Source> a{new Source("a")};
  Orba::Ptr<Source> b{new Source("b")};
  Orba::Ptr<Owner> owner{new Owner(&log)};
};

TEST_F(ReactorSlotTest, CreatesOnTheFirstEntityRepointsOnAnotherAndDropsOnNull) {
  EXPECT_TRUE(owner->first.notifierIs(a, true));
  EXPECT_EQ(owner->first.notifier(), a);
  EXPECT_FALSE(owner->first.notifierIs(a, true)) << "the entity held already changes nothing";
  a->ping();
  EXPECT_TRUE(owner->first.notifierIs(b, true));
  a->ping();
  b->ping();
  EXPECT_EQ(log, (Log{"on first", "ping a", "repointed b", "ping b"}));
  log.clear();
  // False means no new entity was taken up, as with a repeated one, though here the reactor is
  // dropped.
  EXPECT_FALSE(owner->first.notifierIs(nullptr, true));
  EXPECT_TRUE(owner->first.empty());
  EXPECT_EQ(log, (Log{"retired first", "off first"})) << "retired before switched off";
  b->ping();
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ReactorSlotTest, AReactorIsMadeWithTheSwitchAskedForAndFollowsTheOwners) {
  owner->first.notifierIs(a, false);
  a->ping();
  EXPECT_EQ(log, (Log{"off first"})) << "made switched off, it hears nothing";
  owner->hasNotificationActiveIs(true);
  a->ping();
  owner->hasNotificationActiveIs(false);
  a->ping();
  EXPECT_EQ(log, (Log{"off first", "on first", "ping a", "off first"}));
}

TEST_F(ReactorSlotTest, TeardownRetiresEverySlotInOrderBeforeTheOwnerAndCutsHeldReactors) {
  owner->first.notifierIs(a, true);
  owner->second.notifierIs(b, true);
  // This extra reference keeps the second reactor alive after its slot lets go, so the cut from
  // the owner can be seen.
  Orba::Ptr<Owner::Reactor> held(owner->second.reactor());  // as a notification in progress would
  log.clear();
  owner = nullptr;
  // No "off" lines appear, unlike on a drop: the reactor logs its switch only while owner_ is set.
  EXPECT_EQ(log, (Log{"retired first", "retired second", "owner retired", "owner deleted"}));
  EXPECT_EQ(held->owner(), nullptr) << "a reactor that outlives its owner runs nothing";
  b->ping();
  held->onPing();
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(ReactorSlotTest, AReactorMayDropItselfWhileNotified) {
  owner->first.notifierIs(a, true);
  owner->dropOnPing = true;
  log.clear();
  // The drop happens inside handlePing, so the reactor is retired and switched off before ping()
  // returns, while its own onPing is still on the stack.
  a->ping();
  EXPECT_TRUE(owner->first.empty());
  EXPECT_EQ(log, (Log{"ping a", "retired first", "off first"}));
  EXPECT_EQ(owner->first.notifierDel(), nullptr) << "an empty slot yields no entity";
}

}  // namespace
