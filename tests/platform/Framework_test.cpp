// The object framework: counted references, collections, reactors, the clock.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <algorithm>
#include <utility>
#include <numeric>

#include "config/Config.h"
#include "interface/StatusDirs.h"
#include "orba/ActivityManagerConfig.h"
#include "orba/Clock.h"
#include "orba/Collection.h"
#include "orba/EventLoop.h"
#include "base/IntfId.h"

namespace {

using Strand::IntfId;

TEST(Ptr, ValidPtrRefusesNull) {
  Orba::Ptr<Cdp::CdpConfig> empty;
  try {
    // The constructor must throw; if it returns, `FAIL` reports that null was accepted.
    Orba::ValidPtr<Cdp::CdpConfig> v(empty);
    FAIL();
  } catch (Orba::RangeException const& e) {
    EXPECT_STREQ(e.what(), "null ValidPtr");
  }
}

TEST(Ptr, CountsAndDeletesAtZeroMarkingTheObjectFirst) {
  struct Probe : Orba::PtrInterface {
    explicit Probe(bool* gone) : gone_(gone) {}
    // Runs while the base part still exists, so it can read the flag. The result goes to a bool
    // outside the object, as the object is gone when the test looks at it.
    ~Probe() override { *gone_ = isBeingDestroyed(); }
    bool* gone_;
  };
  bool markedWhenDeleted = false;
  {
    Orba::Ptr<Probe> a(new Probe(&markedWhenDeleted));
    Orba::Ptr<Probe> b = a;
    // Copying the pointer raised the count to 2. Leaving the block releases both, and the second
    // release deletes the probe.
    EXPECT_EQ(a->references(), 2);
  }
  EXPECT_TRUE(markedWhenDeleted);
}

TEST(IntfId, NaturalOrderAndInterning) {
  std::vector<std::string> names = {"Ethernet10", "Ethernet2", "Ethernet1/10", "Ethernet1/2", "Port-Channel1",
                                    "Ethernet02", "Management1", "Ethernet"};
  std::vector<IntfId> ids;
  for (auto const& n : names) ids.emplace_back(n);
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> sorted;
  for (auto id : ids) sorted.push_back(id.stringValue());
  // Digit runs compare by value, so "Ethernet2" precedes "Ethernet10", and "Ethernet1/10" precedes
  // "Ethernet2" because 1 is below 2. With equal values the run with fewer leading zeros goes
  // first, hence "Ethernet2" before "Ethernet02". A plain prefix such as "Ethernet" precedes its
  // extensions.
  EXPECT_EQ(sorted, (std::vector<std::string>{"Ethernet", "Ethernet1/2", "Ethernet1/10", "Ethernet2", "Ethernet02",
                                              "Ethernet10", "Management1", "Port-Channel1"}));
  EXPECT_EQ(IntfId("Ethernet2"), IntfId(std::string("Ethernet2")));
  EXPECT_TRUE(IntfId().empty());
  EXPECT_EQ(IntfId(""), IntfId());
  // An id must not be less than itself, or `std::sort` would have no valid ordering to work with.
  EXPECT_FALSE(IntfId("Ethernet2") < IntfId("Ethernet2"));
}

// The natural order spelled out run by run, without the comparison's shortcuts.
static bool naturalLessByRuns(std::string_view a, std::string_view b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Runs are compared only when both sides stand on a digit; otherwise the bytes decide. The
    // cast to unsigned char puts \x80 above \x7f even where plain char is signed.
    if (!digit(a[i]) || !digit(b[j])) {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i, ++j;
      continue;
    }
    std::size_t ei = i, ej = j;
    while (ei < a.size() && digit(a[ei])) ++ei;
    while (ej < b.size() && digit(b[ej])) ++ej;
    std::string_view ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
    // For a run of zeros only, `find_first_not_of` gives npos, and `min` turns that into the run's
    // length. "00" thus has no significant digits and two leading zeros.
    std::size_t const za = std::min(ra.find_first_not_of('0'), ra.size());
    std::size_t const zb = std::min(rb.find_first_not_of('0'), rb.size());
    // Without leading zeros, the run with more digits is the larger number. Nothing is converted
    // to an integer, so a run of any length cannot overflow.
    if (ra.size() - za != rb.size() - zb) return ra.size() - za < rb.size() - zb;
    // With equal lengths, the text order of the digits is their numeric order.
    if (ra.substr(za) != rb.substr(zb)) return ra.substr(za) < rb.substr(zb);
    // Equal values are settled here, before the rest of the names is looked at: "2" has no leading
    // zero and "02" has one, so "2" comes first.
    if (za != zb) return za < zb;
    i = ei, j = ej;
  }
  // At least one name is used up here, so the one with less left is the prefix and goes first.
  // Identical names have nothing left on either side and give false.
  return a.size() - i < b.size() - j;
}

TEST(IntfId, OrderKeysAgreeWithTheNaturalComparison) {
  // Short names of digits, zeros and neighbours of the digits in byte order, so that runs,
  // leading zeros, prefixes and the head/tail split of the keys all meet.
  std::string const alphabet = "0019/:E\x7f\x80";
  // A fixed seed makes a failing pair come up again on the next run.
  std::mt19937 random(7);
  std::vector<std::string> names = {"", "0", "00", "Ethernet", "Ethernet2", "Ethernet10", "Ethernet02",
                                    "Ethernet1/2", "Ethernet1/10", "Ethernet1234567890123", "a9", "a:"};
  for (int i = 0; i < 400; ++i) {
    std::string n;
    // Lengths run from 0 to 11, so empty and repeated names can occur; equal names must then
    // compare as not less in both directions.
    for (std::size_t len = random() % 12; len > 0; --len) n += alphabet[random() % alphabet.size()];
    names.push_back(n);
  }
  for (auto const& a : names) {
    for (auto const& b : names) {
      // Every ordered pair is checked, so both a < b and b < a are covered. The ids are held
      // against `naturalLess`, and `naturalLess` against the plain version above.
      ASSERT_EQ(IntfId(a) < IntfId(b), IntfId::naturalLess(a, b)) << '"' << a << "\" vs \"" << b << '"';
      ASSERT_EQ(IntfId::naturalLess(a, b), naturalLessByRuns(a, b)) << '"' << a << "\" vs \"" << b << '"';
    }
  }
}

TEST(IntfId, OrderHoldsWhenNamesCrowdIntoOneGapOrComeInAnyOrder) {
  // Each "q" + "a"*k + "b" sorts just above "q" and just below the one before it, so every new
  // name halves one gap until its neighbourhood has to be labelled anew; falling and rising runs
  // of numbered names around them relabel wider windows.
  std::vector<std::string> names = {"q"};
  // Gives "qb", "qab", "qaab" and so on, each below the one before, since 'a' is less than 'b' at
  // the first place where they differ.
  for (int k = 0; k < 300; ++k) names.push_back("q" + std::string(k, 'a') + "b");
  for (int i = 3000; i > 0; i -= 7) names.push_back("Crowd" + std::to_string(i));
  for (int i = 1; i < 3000; i += 7) names.push_back("Crowd" + std::to_string(i) + "/1");
  std::vector<IntfId> ids;
  // Makes the ids in the order of `names`, before any sorting, so that the awkward arrival order
  // is the one the ordering has to cope with.
  for (auto const& n : names) ids.push_back(IntfId(n));
  std::vector<std::string> byId = names, byText = names;
  std::sort(byId.begin(), byId.end(), [](auto const& a, auto const& b) { return IntfId(a) < IntfId(b); });
  std::sort(byText.begin(), byText.end(), IntfId::naturalLess);
  EXPECT_EQ(byId, byText);
  // The names are all different, so neighbours must be strictly less. Two names wrongly ranked as
  // equal could pass the comparison above but not this one.
  for (std::size_t i = 1; i < byId.size(); ++i) ASSERT_TRUE(IntfId(byId[i - 1]) < IntfId(byId[i])) << byId[i];
}

TEST(Collection, IterationSurvivesRemovalOfAnyMember) {
  struct Case {
    char const* what;
    std::function<void(Orba::Collection<IntfId, int>&, IntfId current)> during;
    std::vector<int> visited;
  };
  // `visited` lists what the walk should still reach. Removing "e3" while on "e2" gives 1, 2, 4,
  // and clearing everything on the first member ends the walk after 1.
  std::vector<Case> cases = {
      {"nothing", [](auto&, IntfId) {}, {1, 2, 3, 4}},
      {"current", [](auto& c, IntfId k) { c.take(k); }, {1, 2, 3, 4}},
      {"next", [](auto& c, IntfId k) { if (k == IntfId("e2")) c.take(IntfId("e3")); }, {1, 2, 4}},
      {"all", [](auto& c, IntfId) { c.clear(); }, {1}},
      {"current and next", [](auto& c, IntfId k) {
         c.take(k);
         if (k == IntfId("e1")) c.take(IntfId("e2"));
       }, {1, 3, 4}},
  };
  for (auto const& tc : cases) {
    Orba::Collection<IntfId, int> c;
    // Not literal + std::string: GCC 12 warns falsely (-Wrestrict) on that in optimized builds.
    for (int i : {3, 1, 4, 2}) c.set(IntfId(std::string("e").append(std::to_string(i))), i);
    std::vector<int> visited;
    for (auto it = c.iterator(); it; ++it) {
      visited.push_back(it.value());
      // The key is passed by value, so the callback can go on using it after removing the current
      // member.
      tc.during(c, it.key());
    }
    EXPECT_EQ(visited, tc.visited) << tc.what;
  }
}

TEST(Collection, MatchesAnOrderedMapThroughGrowthShrinkingAndWalksThatChangeIt) {
  // Enough keys for nodes above the leaves to split and empty again; keys in rising runs (the
  // usual arrival) and at random.
  std::mt19937 random(11);
  Orba::Collection<int, int> c;
  std::map<int, int> model;
  // An ASSERT inside this lambda returns from the lambda only; the failure is recorded and the
  // test goes on.
  auto same = [&](char const* when) {
    ASSERT_EQ(c.size(), model.size()) << when;
    auto m = model.begin();
    for (auto it = c.iterator(); it; ++it, ++m) {
      // Checked before `m` is dereferenced, in case the collection yields more members than the
      // model has.
      ASSERT_NE(m, model.end()) << when;
      ASSERT_EQ(it.key(), m->first) << when;
      ASSERT_EQ(it.value(), m->second) << when;
    }
    ASSERT_EQ(m, model.end()) << when;
  };
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 3000; ++i) {
      // Even rounds add rising keys, such as 20000 to 22999 in round 2; odd rounds draw from below
      // 20000, where they also hit keys of earlier rounds.
      int const k = round % 2 == 0 ? round * 10000 + i : static_cast<int>(random() % 20000);
      // `set` must report true for a new key or a different value. The `||` keeps `model[k]` from
      // inserting a key that is absent.
      bool const changes = !model.count(k) || model[k] != i;
      EXPECT_EQ(c.set(k, i), changes);
      model[k] = i;
    }
    same("after growing");
    for (int i = 0; i < 2500; ++i) {
      int k = static_cast<int>(random() % 60000);
      // Every other pass moves `k` up to the nearest existing key, so that about half the takes
      // are sure to find a member while any follow; purely random keys would often miss.
      if (auto near = model.lower_bound(k); i % 2 == 0 && near != model.end()) k = near->first;
      auto const taken = c.take(k);
      // The model still holds `k` here; it is erased only after the result and the value have been
      // compared.
      ASSERT_EQ(taken.has_value(), model.count(k) == 1u) << k;
      if (taken) {
        EXPECT_EQ(*taken, model[k]);
      }
      model.erase(k);
      int const probe = static_cast<int>(random() % 60000);
      auto const* found = c.find(probe);
      ASSERT_EQ(found != nullptr, model.count(probe) == 1u) << probe;
    }
    same("after shrinking");
    // A walk that removes the current member, others behind and ahead, and adds members.
    std::map<int, int> atStart = model;
    // `removed` holds the keys that are gone now, while `everRemoved` keeps those taken at some
    // point in the walk even if they were added again.
    std::set<int> removed, everRemoved, visited;
    int last = -1;
    for (auto it = c.iterator(); it; ++it) {
      int const k = it.key();
      // Strictly rising keys also rule out a second visit to a member and a visit to one added
      // behind the current position.
      ASSERT_GT(k, last) << "out of order";
      ASSERT_EQ(removed.count(k), 0u) << "visited after removal";
      last = k;
      visited.insert(k);
      switch (random() % 4) {
        case 0: c.take(k), model.erase(k), removed.insert(k), everRemoved.insert(k); break;
        case 1: {
          int const other = static_cast<int>(random() % 60000);
          // `other` may lie behind, ahead or on the current member; the model and the sets change
          // only if something was really taken.
          if (c.take(other)) model.erase(other), removed.insert(other), everRemoved.insert(other);
          break;
        }
        case 2: {
          int const added = static_cast<int>(random() % 60000);
          // A key that is added again may be visited, so it leaves `removed`. It stays in
          // `everRemoved`, as it was not present throughout.
          if (!model.count(added)) c.set(added, -1), model[added] = -1, removed.erase(added);
          break;
        }
        default: break;
      }
      // If the current member survived the change, the iterator must still stand on it, even when
      // its neighbours were moved.
      if (model.count(k)) {
        ASSERT_EQ(it.key(), k) << "the iterator lost its member when others moved";
        ASSERT_EQ(it.value(), model[k]);
      }
    }
    for (auto const& [k, v] : atStart) {
      // Only members present for the whole walk are owed a visit; those added or removed on the
      // way may or may not be seen.
      if (!everRemoved.count(k)) {
        ASSERT_EQ(visited.count(k), 1u) << k << " was there throughout but not visited";
      }
    }
    same("after the walk");
  }
  std::vector<int> keys;
  for (auto const& [k, v] : model) keys.push_back(k);
  // Emptying in random order takes members from anywhere rather than always from one end.
  std::shuffle(keys.begin(), keys.end(), random);
  for (int k : keys) ASSERT_TRUE(c.take(k)) << k;
  model.clear();
  same("after taking every member");
  for (int i = 0; i < 2000; ++i) c.set(i, i), model[i] = i;
  same("after growing again");
  c.clear();
  model.clear();
  same("after clear");
  // Checks that a cleared collection takes new members again.
  c.set(5, 5);
  model[5] = 5;
  same("after clear and set");
}

/// A reactor on a CDP configuration that records and may act while being notified.
class NamesWatch : public Cdp::CdpConfig::NotifieeConst {
 public:
  std::function<void(IntfId)> act;
  std::vector<IntfId> seen;
  void onIntfNames(IntfId id) override {
    // Recorded before `act` runs, since `act` may release the test's last reference to this very
    // reactor.
    seen.push_back(id);
    if (act) act(id);
  }
};

TEST(Reactors, OnlySwitchedOnAndUnretiredReactorsAreCalled) {
  Orba::Ptr<Cdp::CdpConfig> cfg(new Cdp::CdpConfig("cfg"));
  Orba::Ptr<NamesWatch> on(new NamesWatch), off(new NamesWatch), retired(new NamesWatch);
  for (auto* r : {on.ptr(), off.ptr(), retired.ptr()}) r->notifierIs(cfg);
  on->hasNotificationActiveIs(true);
  retired->hasNotificationActiveIs(true);
  // `retired` is switched on like `on`, so this mark alone must keep it from being called.
  retired->isBeingDestroyedIs(true);
  cfg->intfNamesIs(IntfId("Ethernet1"), true);
  cfg->intfNamesIs(IntfId("Ethernet1"), true);  // no change, no notification
  EXPECT_EQ(on->seen.size(), 1u);
  EXPECT_TRUE(off->seen.empty());
  EXPECT_TRUE(retired->seen.empty());
}

TEST(Reactors, AReactorMayDropItselfAndOthersWhileNotified) {
  Orba::Ptr<Cdp::CdpConfig> cfg(new Cdp::CdpConfig("cfg"));
  Orba::Ptr<NamesWatch> first(new NamesWatch), second(new NamesWatch), third(new NamesWatch);
  for (auto* r : {first.ptr(), second.ptr(), third.ptr()}) {
    r->notifierIs(cfg);
    r->hasNotificationActiveIs(true);
  }
  // The first reactor called removes itself and its successor in the middle of the notification;
  // `third` must still be reached, exactly once.
  first->act = [&](IntfId) {
    first = nullptr;   // drops itself
    second = nullptr;  // and one not yet called
  };
  cfg->intfNamesIs(IntfId("Ethernet1"), true);
  EXPECT_EQ(third->seen.size(), 1u);
  cfg->intfNamesIs(IntfId("Ethernet2"), true);
  EXPECT_EQ(third->seen.size(), 2u);
}

TEST(Reactors, RegistrationOrderSurvivesRemovalsInAnyPatternDuringAndBetweenNotifications) {
  // Each reactor's number is its registration order; `drop` lists whom the first one called
  // drops. The survivors must be called once each, in registration order, the next time too.
  struct Case {
    char const* what;
    std::vector<int> drop;
    bool dropBefore;  // outside any notification
  };
  // With 40 reactors, the patterns below leave gaps at the front, at the end and at every other
  // place.
  constexpr int count = 40;
  std::vector<int> all(count);
  std::iota(all.begin(), all.end(), 0);
  std::vector<int> evens, odds;
  for (int i = 0; i < count; ++i) (i % 2 ? odds : evens).push_back(i);
  std::vector<Case> const cases = {
      {"itself", {0}, false},
      {"the next one", {1}, false},
      {"the last one", {count - 1}, false},
      {"every other one", evens, false},
      {"all of them", all, false},
      {"most, outside a notification", odds, true},
      {"all, outside a notification", all, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Orba::Ptr<Cdp::CdpConfig> cfg(new Cdp::CdpConfig("cfg"));
    std::vector<Orba::Ptr<NamesWatch>> watches;
    std::vector<int> calls;
    for (int i = 0; i < count; ++i) {
      watches.emplace_back(new NamesWatch);
      watches[i]->notifierIs(cfg);
      watches[i]->hasNotificationActiveIs(true);
      // `i` is captured by value because it changes with the loop, and `calls` by reference so
      // that all reactors write to one list.
      watches[i]->act = [&calls, i](IntfId) { calls.push_back(i); };
    }
    auto dropAll = [&] {
      for (int d : c.drop) watches[d] = nullptr;
    };
    bool first = true;
    if (c.dropBefore) dropAll();
    else watches[0]->act = [&](IntfId) {
      // Recorded before `dropAll`, because some cases drop reactor 0 itself.
      calls.push_back(0);
      // `exchange` returns true on the first call only, so a surviving reactor 0 does not drop
      // anyone in the second notification.
      if (std::exchange(first, false)) dropAll();
    };
    std::vector<int> survivors;
    for (int i = 0; i < count; ++i) {
      if (std::find(c.drop.begin(), c.drop.end(), i) == c.drop.end()) survivors.push_back(i);
    }
    cfg->intfNamesIs(IntfId("Ethernet1"), true);
    std::vector<int> firstRound = survivors;
    // Reactor 0 is called before it drops anyone, so it belongs to the first round even when it is
    // not a survivor. For `evens` the survivors start at 1, and 0 is put in front.
    if (!c.dropBefore && !firstRound.empty() && firstRound.front() != 0) firstRound.insert(firstRound.begin(), 0);
    // When all are dropped from within, no survivor is left, but reactor 0 had already been
    // called.
    if (!c.dropBefore && firstRound.empty()) firstRound = {0};
    EXPECT_EQ(calls, firstRound) << "the dropped are not called after their drop";
    calls.clear();
    // Joining afterwards puts a reactor last, behind the survivors.
    Orba::Ptr<NamesWatch> late(new NamesWatch);
    late->notifierIs(cfg);
    late->hasNotificationActiveIs(true);
    late->act = [&](IntfId) { calls.push_back(count); };
    cfg->intfNamesIs(IntfId("Ethernet2"), true);
    // The late reactor reports itself as 40, one past the highest index, so it must come last in
    // the list.
    survivors.push_back(count);
    EXPECT_EQ(calls, survivors);
  }
}

TEST(Reactors, DerivedCallbacksReachOnlyReactorsOfTheDerivedType) {
  struct Base : Interface::EthIntfStatus::NotifieeConst {
    int fm = 0;
    void onForwardingModel() override { ++fm; }
  };
  struct Phy : Interface::EthPhyIntfStatus::NotifieeConst {
    int link = 0, fm = 0;
    void onLinkStatus() override { ++link; }
    void onForwardingModel() override { ++fm; }
  };
  Orba::Ptr<Interface::EthPhyIntfStatus> s(new Interface::EthPhyIntfStatus(IntfId("Ethernet1")));
  Orba::Ptr<Base> b(new Base);
  Orba::Ptr<Phy> p(new Phy);
  // The same object serves both reactors: `b` watches it through the base type and `p` through the
  // derived one. The link change reaches `p` alone, while the forwarding model, which belongs to
  // the base, reaches both.
  b->notifierIs(s);
  p->notifierIs(s);
  b->hasNotificationActiveIs(true);
  p->hasNotificationActiveIs(true);
  s->linkStatusIs(Interface::linkDown);
  s->forwardingModelIs(4);
  EXPECT_EQ(b->fm, 1);
  EXPECT_EQ(p->fm, 1);
  EXPECT_EQ(p->link, 1);
}

class Alarm : public Orba::Clock::NotifieeConst {
 public:
  Alarm(std::vector<int>* log, int id) : log_(log), id_(id) {}
  std::function<void()> then;
  void onTime() override {
    // Logged before `then` runs, so the log shows the order of firing even when `then` arms the
    // alarm again.
    log_->push_back(id_);
    if (then) then();
  }

 private:
  std::vector<int>* log_;
  int id_;
};

TEST(Clock, FiresInTimeOrderAndFifoAmongEqualTimes) {
  Orba::Ptr<Orba::Clock> clock(new Orba::Clock("c", Orba::Clock::Mode::virtualTime));
  std::vector<int> log;
  std::vector<Orba::Ptr<Alarm>> alarms;
  double const times[] = {5, 1, 3, 1, Orba::Clock::never, 0};
  for (int i = 0; i < 6; ++i) {
    alarms.emplace_back(new Alarm(&log, i));
    alarms[i]->notifierIs(clock);
    alarms[i]->hasNotificationActiveIs(true);
    alarms[i]->timeMinIs(times[i]);
  }
  alarms[2]->timeMinIs(2);  // moved earlier
  alarms[0]->timeMinIs(Orba::Clock::never);  // cancelled
  // Four are left: alarm 4 was set to `never` from the start and alarm 0 was cancelled.
  EXPECT_EQ(clock->pending(), 4u);
  clock->nowIs(10);
  clock->doDispatch();
  // Alarm 5 fires for time 0, then 1 and 3 for time 1 in the order they were armed, then 2, which
  // was moved from 3 to 2.
  EXPECT_EQ(log, (std::vector<int>{5, 1, 3, 2}));
  EXPECT_EQ(clock->pending(), 0u);
}

TEST(Clock, AFiringThatAsksAgainForNowWaitsForTheNextRoundAndDroppedReactorsLeave) {
  Orba::Ptr<Orba::Clock> clock(new Orba::Clock("c", Orba::Clock::Mode::virtualTime));
  std::vector<int> log;
  Orba::Ptr<Alarm> a(new Alarm(&log, 1)), b(new Alarm(&log, 2));
  for (auto* r : {a.ptr(), b.ptr()}) {
    r->notifierIs(clock);
    r->hasNotificationActiveIs(true);
    r->timeMinIs(0);
  }
  // Asks for a time that is already due. If the same round served it, the first `doDispatch` would
  // not come to an end.
  a->then = [&] { a->timeMinIs(0); };
  EXPECT_EQ(clock->doDispatch(), 2u);
  // Only `a` fires again, since `b` was not armed a second time.
  EXPECT_EQ(clock->doDispatch(), 1u);
  // Armed first so that `b` is pending when dropped; the one left afterwards is `a`, which armed
  // itself again.
  b->timeMinIs(1);
  b = nullptr;
  EXPECT_EQ(clock->pending(), 1u) << "the dropped reactor left the heap";
}

TEST(Clock, ManyRandomTimersFireSorted) {
  Orba::Ptr<Orba::Clock> clock(new Orba::Clock("c", Orba::Clock::Mode::virtualTime));
  std::mt19937 rng(7);
  std::vector<int> log;
  std::vector<Orba::Ptr<Alarm>> alarms;
  std::vector<double> at(2000);
  for (int i = 0; i < 2000; ++i) {
    alarms.emplace_back(new Alarm(&log, i));
    alarms[i]->notifierIs(clock);
    alarms[i]->hasNotificationActiveIs(true);
    at[i] = std::uniform_int_distribution<int>(0, 100000)(rng);
    alarms[i]->timeMinIs(at[i]);
  }
  // Every third timer moves to a new time, earlier or later, and `at` follows so that the check
  // uses the final times.
  for (int i = 0; i < 2000; i += 3) {
    at[i] = std::uniform_int_distribution<int>(0, 100000)(rng);
    alarms[i]->timeMinIs(at[i]);
  }
  clock->nowIs(1e6);
  clock->doDispatch();
  ASSERT_EQ(log.size(), 2000u);
  // Equal times are allowed here, so only a step back in time counts as a failure.
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_LE(at[log[i - 1]], at[log[i]]);
}

// Few distinct times, so that ties are everywhere; re-arms and removals hit every heap position.
TEST(Clock, ReArmsAndRemovalsAnywhereKeepTimeThenArmingOrder) {
  Orba::Ptr<Orba::Clock> clock(new Orba::Clock("c", Orba::Clock::Mode::virtualTime));
  std::mt19937 rng(11);
  constexpr int count = 3000;
  std::vector<int> log;
  std::vector<Orba::Ptr<Alarm>> alarms;
  std::vector<double> at(count, Orba::Clock::never);
  std::vector<int> armed(count, -1);  // when last armed, -1: not pending
  int arms = 0;
  auto arm = [&](int i, double t) {
    alarms[i]->timeMinIs(t);
    at[i] = t;
    // Each arming takes a new sequence number, even for an unchanged time, so re-arming moves an
    // alarm behind the others due at that time. Cancelling marks it as not pending.
    armed[i] = t == Orba::Clock::never ? -1 : arms++;
  };
  for (int i = 0; i < count; ++i) {
    alarms.emplace_back(new Alarm(&log, i));
    alarms[i]->notifierIs(clock);
    alarms[i]->hasNotificationActiveIs(true);
    arm(i, std::uniform_int_distribution<int>(0, 20)(rng));
  }
  for (int k = 0; k < 4 * count; ++k) {
    int const i = std::uniform_int_distribution<int>(0, count - 1)(rng);
    int const what = std::uniform_int_distribution<int>(0, 9)(rng);
    // About one change in ten cancels, and the rest pick one of 21 times. An alarm cancelled
    // earlier can be picked and armed again.
    arm(i, what == 0 ? Orba::Clock::never : std::uniform_int_distribution<int>(0, 20)(rng));
  }
  std::vector<int> want;
  for (int i = 0; i < count; ++i) {
    if (armed[i] >= 0) want.push_back(i);
  }
  std::sort(want.begin(), want.end(), [&](int a, int b) {
    // The expected order is by time, then by latest arming. Sequence numbers are unique, so there
    // is just one right answer.
    return at[a] != at[b] ? at[a] < at[b] : armed[a] < armed[b];
  });
  EXPECT_EQ(clock->pending(), want.size());
  clock->nowIs(100);
  clock->doDispatch();
  EXPECT_EQ(log, want);
  EXPECT_EQ(clock->pending(), 0u);
}

TEST(EventLoop, VirtualTimeRunsFromFiringToFiringAndStopsAtTheEnd) {
  auto config = Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime);
  Orba::EventLoop loop;
  std::vector<int> log;
  Orba::Ptr<Alarm> a(new Alarm(&log, 1));
  a->notifierIs(config->clock());
  a->hasNotificationActiveIs(true);
  // Arms relative to the clock, which during a firing stands at that firing's time, hence 0, 30,
  // 60 and 90.
  a->then = [&] { a->timeMinIs(config->clock()->now() + 30); };
  a->timeMinIs(0);
  loop.run(100);
  EXPECT_EQ(log.size(), 4u);  // 0, 30, 60, 90
  // The next firing would be at 120, beyond the end, so the clock is moved on to the end of the
  // run instead of staying at 90.
  EXPECT_DOUBLE_EQ(config->clock()->now(), 100);
  // Removes the virtual-time singleton so that it does not carry over into later tests.
  Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name());
}

TEST(EventLoop, TurnEndHooksFollowEveryFiringAndTheReturnAndMayChangeTheHooks) {
  auto config = Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime);
  Orba::EventLoop loop;
  std::vector<std::string> log;
  std::vector<int> fired;
  Orba::Ptr<Alarm> a(new Alarm(&fired, 1));
  a->notifierIs(config->clock());
  a->hasNotificationActiveIs(true);
  a->then = [&] {
    log.push_back("fire");
    a->timeMinIs(config->clock()->now() + 30);
  };
  a->timeMinIs(0);
  U64 self = 0, other = 0;
  // The hook captures `self` by reference because its number is known only once `turnEndHookAdd`
  // has returned.
  self = loop.turnEndHookAdd([&] {
    log.push_back("once");
    loop.turnEndHookDel(self);  // drops itself while the hooks run
    // A hook added while the hooks run is first called at the next turn's end, so "later" is
    // missing from the first round.
    other = loop.turnEndHookAdd([&] { log.push_back("later"); });
  });
  loop.turnEndHookAdd([&] { log.push_back("end"); });
  loop.run(40);  // firings at 0 and 30, then the return
  // After the firing at 0 come "once" and "end"; after the one at 30 come "end" and "later", and
  // the return runs those two once more.
  EXPECT_EQ(log, (std::vector<std::string>{"fire", "once", "end", "fire", "end", "later", "end", "later"}));
  loop.turnEndHookDel(other);
  log.clear();
  // The alarm is next due at 60, so this run ends before it could fire.
  loop.run(50);  // no firing: the turn's end and the return's
  EXPECT_EQ(log, (std::vector<std::string>{"end", "end"}));
  Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name());
}

TEST(Singleton, ActivityManagerConfigIsMadeOnDemandAndReused) {
  Orba::Name const name = Orba::ActivityManagerConfig::fwkTypeStatic().name();
  // Starts from a known absence, whatever the tests before this one left behind.
  Orba::Entity::singletonDel(name);
  EXPECT_FALSE(Orba::Entity::singletonExists(name));
  auto first = Orba::ActivityManagerConfig::singleton();
  EXPECT_TRUE(Orba::Entity::singletonExists(name));
  EXPECT_EQ(Orba::ActivityManagerConfig::singleton(), first);
  // A singleton made on demand runs on real time; virtual time has to be asked for through
  // `singletonIs`, as the event loop tests do.
  EXPECT_EQ(first->clock()->mode(), Orba::Clock::Mode::real);
  Orba::Entity::singletonDel(name);
}

}  // namespace
