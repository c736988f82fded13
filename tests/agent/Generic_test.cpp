// The framework's generic interface on a running agent: every attribute of every registered
// type read by name and compared with its typed accessor; handlers and factories called by name.
#include <gtest/gtest.h>

#include <set>

#include "harness/AgentHarness.h"
#include "interface/EthDevPamManager.h"
#include "interface/IntfStatusManager.h"
#include "orba/Description.h"
#include "trackers/EthIntfStatusSm.h"
#include "trackers/EthLagIntfStatusSm.h"
#include "tx/CdpPamSm.h"

namespace {

using Harness::AgentHarness;
using namespace Cdp::Agent;
using Orba::AttrKind;
using Orba::Value;

// Wraps the object's pointer, not its contents. Rows for back references use it too, and a null
// pointer stands for an object that is absent, such as the chassis in the harness's entity MIB.
Value ref(Orba::PtrInterface const* p) { return Value::reference(p); }
Value text(std::string s) { return Value::text(std::move(s)); }
Value integer(S64 v) { return Value::integer(v); }
Value boolean(bool v) { return Value::boolean(v); }
Value id(char const* name) { return Value::intfId(Strand::IntfId(name)); }
// A collection attribute reads as the list of its keys, not of its members. This helper serves
// collections keyed by interface; the chassis row has an integer key and builds its value
// directly.
Value keys(std::vector<char const*> const& names) {
  std::vector<Value> v;
  for (char const* n : names) v.push_back(id(n));
  return Value::keys(std::move(v));
}

/// Ethernet1 enabled and sending, Ethernet2 with a status only, Port-Channel1 (members
/// Ethernet3, Ethernet4) enabled.
class Generic : public ::testing::Test {
 protected:
  // Sets up the cases that the tests tell apart. Ethernet1 gets packet access because it is
  // enabled itself, Ethernet3 and Ethernet4 because their lag is, and Ethernet2 gets none. The 4
  // given for Port-Channel1 comes back as its forwardingModel in the attribute table. A changed
  // name, member or enable call here changes the key lists expected below.
  Generic() {
    h.identity();
    h.addPhy("Ethernet1");
    h.addPhy("Ethernet2");
    h.addPhy("Ethernet3");
    h.addPhy("Ethernet4", false);
    h.addLag("Port-Channel1", 4, {"Ethernet3", "Ethernet4"});
    h.enable("Ethernet1");
    h.enableLag("Port-Channel1");
    h.start();
    h.advance(1);
  }
  CdpSm* sm() const { return h.sm(); }
  AgentHarness h;
};

// One expected attribute. The kind is checked as well as the value, so an input redeclared as
// owned fails even if it still reads the same.
struct Row {
  std::string name;
  AttrKind kind;
  Value expected;
};
// obj owns nothing: the harness, the agent or a smart pointer local to the test has to keep the
// object alive until the table has been walked.
struct Object {
  Orba::PtrInterface const* obj;
  std::string type;
  std::vector<Row> rows;  // every attribute, in declaration order
};

// Builds a table with the expected attributes of one object per type, walks it against each type's
// description, and then checks the table against the registry. Where the setup fixes a value, as
// with the key lists, the row states it literally; elsewhere the row asks the typed accessor.
// Expected values are taken while the table is built and compared later, so nothing in between may
// advance the clock, send a frame or change the configuration.
TEST_F(Generic, EveryAttributeOfEveryRegisteredTypeReadsAsItsTypedAccessor) {
  AgentCreator const* c = h.creator();
  CdpAgent const* agent = h.agent();
  Strand::IntfId const e1("Ethernet1"), e3("Ethernet3"), pc1("Port-Channel1");
  // Bare pointers, borrowed from objects that the running agent keeps. This test changes no
  // configuration, so none of them is removed while the table is in use.
  auto const* pamSm = sm()->cdpPamSm(e1).ptr();
  auto const* tracker = sm()->ethIntfStatusSm(e1).ptr();
  auto const* lagTracker = sm()->ethLagIntfStatusSm(pc1).ptr();
  // The rows dereference all three while the table is being built, so a missing one has to stop
  // the test here.
  ASSERT_TRUE(pamSm && tracker && lagTracker);
  // The row needs accessors of EthDevPam itself, such as counters(), so the cast has to succeed
  // before the table is built.
  auto const* pam = dynamic_cast<Strand::EthDevPam const*>(c->ethDevPamCollection()->intfPam(e1).ptr());
  ASSERT_TRUE(pam);
  auto const& counters = pam->counters();
  auto const* phy = h.phy("Ethernet1").ptr();
  auto const* lag = h.lag("Port-Channel1").ptr();
  auto const* fixed = h.entMib->fixedSystem().ptr();
  auto const* ip = h.ipStatus->ipIntfStatus(Strand::IntfId("Management1")).ptr();
  auto const* device = c->deviceIntfStatusDir()->intfStatus(e1).ptr();
  auto const* clock = h.clock().ptr();
  auto const config = Orba::ActivityManagerConfig::singleton();
  auto const* pamManager = c->ethDevPamManager().ptr();
  auto const* statusManager = c->intfStatusManager().ptr();
  EntityMib::Chassis chassisValue("chassis");
  // The harness's entity MIB has a fixed system and a null chassis, so a slot and a chassis are
  // put together by hand to cover their types. The index 3 is expected twice: as the slot's own
  // index and as the single key of the chassis's cardSlot collection.
  Orba::Ptr<EntityMib::Card const> card(new EntityMib::Card("card", "2.0"));
  Orba::Ptr<EntityMib::CardSlot> slot(new EntityMib::CardSlot(EntityMib::ParentIndex(3)));
  slot->cardIs(card);
  Orba::Ptr<EntityMib::Chassis> chassis(new EntityMib::Chassis("chassis"));
  chassis->cardSlotIs(slot);

  // The attributes that come from Orba::Entity. Types such as CdpSm and the trackers are listed
  // without them; a tracker's parent is a row of its own there, after its input.
  auto entity = [](Orba::Entity const* e) {
    return std::vector<Row>{{"name", AttrKind::value, text(e->name())},
                            {"parent", AttrKind::backReference, ref(e->parent())}};
  };
  // The base rows go first because the check goes by position. For EthDevPam that gives name and
  // parent, then readableCount from Pam, then intfId and the rest.
  auto with = [](std::vector<Row> a, std::vector<Row> const& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Five directory types share this shape: the entity rows and one intfStatus collection. An empty
  // key list is an expectation too, since the local directory must hold nothing.
  auto dir = [&](Orba::Entity const* e, std::vector<char const*> const& k) {
    return with(entity(e), {{"intfStatus", AttrKind::ownedCollection, keys(k)}});
  };

  // A new attribute needs a row at the position where its type declares it. The key lists also
  // record how the agent treats a lag: cdpPamSm has Ethernet1, Ethernet3 and Ethernet4, but
  // ethIntfStatusSm has only Ethernet1. The lag members have packet access without a tracker of
  // their own, and their lag is tracked in ethLagIntfStatusSm instead. Ethernet2 shows up in the
  // directories alone.
  std::vector<Object> const objects = {
      {agent, "CdpAgent",
       with(entity(agent), {{"entityManager", AttrKind::input, ref(agent->entityManager().ptr())},
                            {"agent", AttrKind::owned, ref(agent->agent().ptr())}})},
      {c, "AgentCreator",
       with(entity(c), {{"allIntfStatusDir", AttrKind::input, ref(c->allIntfStatusDir().ptr())},
                        {"allIntfStatusLocalDir", AttrKind::input, ref(c->allIntfStatusLocalDir().ptr())},
                        {"ethPhyIntfStatusDir", AttrKind::input, ref(c->ethPhyIntfStatusDir().ptr())},
                        {"ethLagIntfStatusDir", AttrKind::input, ref(c->ethLagIntfStatusDir().ptr())},
                        {"cdpConfig", AttrKind::input, ref(c->cdpConfig().ptr())},
                        {"bridgingConfig", AttrKind::input, ref(c->bridgingConfig().ptr())},
                        {"netStatus", AttrKind::input, ref(c->netStatus().ptr())},
                        {"ipStatus", AttrKind::input, ref(c->ipStatus().ptr())},
                        {"entMib", AttrKind::input, ref(c->entMib().ptr())},
                        {"deviceIntfStatusDir", AttrKind::owned, ref(c->deviceIntfStatusDir().ptr())},
                        {"pamDesiredIntfDir", AttrKind::owned, ref(c->pamDesiredIntfDir().ptr())},
                        {"ethDevPamCollection", AttrKind::owned, ref(c->ethDevPamCollection().ptr())},
                        {"intfStatusManager", AttrKind::owned, ref(c->intfStatusManager().ptr())},
                        {"ethDevPamManager", AttrKind::owned, ref(c->ethDevPamManager().ptr())},
                        {"cdpSm", AttrKind::owned, ref(c->cdpSm().ptr())},
                        {"initialized", AttrKind::value, boolean(c->initialized())}})},
      {sm(), "CdpSm",
       {{"pamCollection", AttrKind::input, ref(sm()->pamCollection().ptr())},
        {"ethPhyIntfStatusDir", AttrKind::input, ref(sm()->ethPhyIntfStatusDir().ptr())},
        {"cdpConfig", AttrKind::input, ref(sm()->cdpConfig().ptr())},
        {"pamDesiredIntfDir", AttrKind::input, ref(sm()->pamDesiredIntfDir().ptr())},
        {"bridgingConfig", AttrKind::input, ref(sm()->bridgingConfig().ptr())},
        {"netStatus", AttrKind::input, ref(sm()->netStatus().ptr())},
        {"ipStatus", AttrKind::input, ref(sm()->ipStatus().ptr())},
        {"ethLagIntfStatusDir", AttrKind::input, ref(sm()->ethLagIntfStatusDir().ptr())},
        {"entMib", AttrKind::input, ref(sm()->entMib().ptr())},
        {"cdpPamSm", AttrKind::ownedCollection, keys({"Ethernet1", "Ethernet3", "Ethernet4"})},
        {"ethLagIntfStatusSm", AttrKind::ownedCollection, keys({"Port-Channel1"})},
        {"ethIntfStatusSm", AttrKind::ownedCollection, keys({"Ethernet1"})},
        {"softwareVersion", AttrKind::value, text(sm()->softwareVersion())},
        {"hostName", AttrKind::value, text(sm()->hostName())},
        {"initialized", AttrKind::value, boolean(sm()->initialized())}}},
      {tracker, "EthIntfStatusSm",
       {{"intfStatus", AttrKind::input, ref(tracker->intfStatus().ptr())},
        {"parent", AttrKind::backReference, ref(tracker->parent())},
        {"intfId", AttrKind::value, Value::intfId(tracker->intfId())}}},
      {lagTracker, "EthLagIntfStatusSm",
       {{"ethLagIntfStatus", AttrKind::input, ref(lagTracker->ethLagIntfStatus().ptr())},
        {"parent", AttrKind::backReference, ref(lagTracker->parent())},
        {"intfId", AttrKind::value, Value::intfId(lagTracker->intfId())}}},
      {pamSm, "CdpPamSm",
       {{"intfId", AttrKind::input, Value::intfId(pamSm->intfId())},
        {"bridgingConfig", AttrKind::input, ref(pamSm->bridgingConfig().ptr())},
        {"pam", AttrKind::input, ref(pamSm->pam().ptr())},
        {"txClock", AttrKind::input, ref(pamSm->txClock().ptr())},
        {"ethPhyIntfStatus", AttrKind::input, ref(pamSm->ethPhyIntfStatus().ptr())},
        {"txClockTimeMin", AttrKind::value, Value::real(pamSm->txClockTimeMin())},
        {"initialized", AttrKind::value, boolean(pamSm->initialized())},
        {"parent", AttrKind::backReference, ref(pamSm->parent())}}},
      {pam, "Strand::EthDevPam",
       with(entity(pam), {{"readableCount", AttrKind::value, integer(pam->readableCount())},
                          {"intfId", AttrKind::input, Value::intfId(pam->intfId())},
                          {"deviceName", AttrKind::input, text(pam->deviceName())},
                          {"closed", AttrKind::value, boolean(pam->closed())},
                          {"framesSent", AttrKind::value, integer(static_cast<S64>(counters.framesSent()))},
                          {"bytesSent", AttrKind::value, integer(static_cast<S64>(counters.bytesSent()))},
                          {"lastSendTime", AttrKind::value, Value::real(counters.lastSendTime())},
                          {"sendFailures", AttrKind::value, integer(static_cast<S64>(counters.sendFailures()))},
                          {"lastFailureTime", AttrKind::value, Value::real(counters.lastFailureTime())},
                          {"sendFailuresByErrno", AttrKind::value, text("")},
                          {"framesReceived", AttrKind::value, integer(static_cast<S64>(counters.framesReceived()))},
                          {"framesDropped", AttrKind::value, integer(static_cast<S64>(counters.framesDropped()))}})},
      {h.bridging.ptr(), "Bridging::Config",
       with(entity(h.bridging.ptr()), {{"bridgeMacAddr", AttrKind::value, Value::address("00:11:22:33:44:55")}})},
      {h.cdpConfig.ptr(), "Cdp::CdpConfig",
       with(entity(h.cdpConfig.ptr()), {{"intfNames", AttrKind::ownedCollection, keys({"Ethernet1"})},
                                        {"lagNames", AttrKind::ownedCollection, keys({"Port-Channel1"})}})},
      {h.netStatus.ptr(), "System::NetStatus",
       with(entity(h.netStatus.ptr()), {{"hostname", AttrKind::value, text(h.netStatus->hostname())},
                                        {"domainName", AttrKind::value, text(h.netStatus->domainName())}})},
      {h.ipStatus.ptr(), "Ip::Status",
       with(entity(h.ipStatus.ptr()), {{"ipIntfStatus", AttrKind::ownedCollection, keys({"Management1"})},
                                       {"vrfIpIntfStatus", AttrKind::ownedCollection, keys({})}})},
      {ip, "Ip::IpIntfStatus",
       with(entity(ip), {{"intfId", AttrKind::input, id("Management1")},
                         {"addr", AttrKind::input, Value::address("10.0.0.1")}})},
      {h.entMib.ptr(), "EntityMib::Status",
       with(entity(h.entMib.ptr()), {{"fixedSystem", AttrKind::owned, ref(fixed)},
                                     {"chassis", AttrKind::owned, ref(nullptr)}})},
      {fixed, "EntityMib::Card", with(entity(fixed), {{"softwareRev", AttrKind::value, text("1.0-7")}})},
      {slot.ptr(), "EntityMib::CardSlot",
       with(entity(slot.ptr()), {{"index", AttrKind::input, integer(3)}, {"card", AttrKind::owned, ref(card.ptr())}})},
      {chassis.ptr(), "EntityMib::Chassis",
       with(entity(chassis.ptr()), {{"cardSlot", AttrKind::ownedCollection, Value::keys({integer(3)})}})},
      {h.allDir.ptr(), "Interface::AllIntfStatusDir",
       dir(h.allDir.ptr(), {"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4"})},
      {h.localDir.ptr(), "Interface::AllIntfStatusLocalDir", dir(h.localDir.ptr(), {})},
      {c->deviceIntfStatusDir().ptr(), "Interface::DeviceIntfStatusDir",
       dir(c->deviceIntfStatusDir().ptr(), {"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4"})},
      {h.phyDir.ptr(), "Interface::AllEthPhyIntfStatusDir",
       dir(h.phyDir.ptr(), {"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4"})},
      {h.lagDir.ptr(), "Interface::EthLagIntfStatusDir", dir(h.lagDir.ptr(), {"Port-Channel1"})},
      {device, "Interface::IntfStatus",
       with(entity(device), {{"intfId", AttrKind::input, id("Ethernet1")},
                             {"deviceName", AttrKind::input, text(device->deviceName())}})},
      {phy, "Interface::EthPhyIntfStatus",
       with(entity(phy), {{"intfId", AttrKind::input, id("Ethernet1")},
                          {"forwardingModel", AttrKind::value, integer(phy->forwardingModel())},
                          {"addr", AttrKind::value, Value::address(phy->addr().stringValue())},
                          {"linkStatus", AttrKind::value, integer(phy->linkStatus())}})},
      {lag, "Interface::EthLagIntfStatus",
       with(entity(lag), {{"intfId", AttrKind::input, id("Port-Channel1")},
                          {"forwardingModel", AttrKind::value, integer(4)},
                          {"addr", AttrKind::value, Value::address(lag->addr().stringValue())},
                          {"member", AttrKind::ownedCollection, keys({"Ethernet3", "Ethernet4"})}})},
      {c->pamDesiredIntfDir().ptr(), "Interface::PamDesiredIntfDir",
       with(entity(c->pamDesiredIntfDir().ptr()),
            {{"intfDesired", AttrKind::ownedCollection, keys({"Ethernet1", "Ethernet3", "Ethernet4"})},
             {"writes", AttrKind::value, integer(static_cast<S64>(c->pamDesiredIntfDir()->writes()))}})},
      {c->ethDevPamCollection().ptr(), "Interface::EthDevPamCollection",
       with(entity(c->ethDevPamCollection().ptr()),
            {{"intfPam", AttrKind::ownedCollection, keys({"Ethernet1", "Ethernet3", "Ethernet4"})}})},
      {pamManager, "Interface::EthDevPamManager",
       {{"desiredIntfDir", AttrKind::input, ref(pamManager->desiredIntfDir().ptr())},
        {"pamCollection", AttrKind::input, ref(pamManager->pamCollection().ptr())},
        {"deviceIntfStatusDir", AttrKind::input, ref(pamManager->deviceIntfStatusDir().ptr())},
        {"sockPrio", AttrKind::value, integer(pamManager->sockPrio())},
        {"opening", AttrKind::value, integer(static_cast<S64>(pamManager->opening()))},
        {"openFailures", AttrKind::value, integer(static_cast<S64>(pamManager->openFailures()))}}},
      {statusManager, "Interface::IntfStatusManager",
       {{"activityConfig", AttrKind::input, ref(statusManager->activityConfig().ptr())},
        {"allIntfStatusDir", AttrKind::input, ref(statusManager->allIntfStatusDir().ptr())},
        {"allIntfStatusLocalDir", AttrKind::input, ref(statusManager->allIntfStatusLocalDir().ptr())},
        {"kernelIntfStatusDir", AttrKind::input, ref(statusManager->kernelIntfStatusDir().ptr())},
        {"neighborDirByIntfName", AttrKind::input, ref(statusManager->neighborDirByIntfName().ptr())},
        {"arpNeighborSharedData", AttrKind::input, ref(statusManager->arpNeighborSharedData().ptr())}}},
      {clock, "Orba::Clock",
       with(entity(clock), {{"mode", AttrKind::value, integer(static_cast<S64>(clock->mode()))},
                            {"now", AttrKind::value, Value::real(clock->now())},
                            {"nextTime", AttrKind::value, Value::real(clock->nextTime())},
                            {"pending", AttrKind::value, integer(static_cast<S64>(clock->pending()))}})},
      {config.ptr(), "Orba::ActivityManagerConfig",
       with(entity(config.ptr()), {{"clock", AttrKind::owned, ref(config->clock().ptr())}})},
  };

  std::set<std::string> covered;
  for (Object const& o : objects) {
    SCOPED_TRACE(o.type);
    ASSERT_NE(o.obj, nullptr);
    Orba::Type const& type = o.obj->fwkType();
    EXPECT_EQ(type.name(), o.type);
    // Compares addresses: the registry must hold the very type object that the instance reports,
    // not a second one with the same name.
    EXPECT_EQ(Orba::typeFind(o.type), &type) << "registered under its name";
    covered.insert(o.type);
    auto const& attrs = type.description().attributes();
    // Has to stop the test on a mismatch, since the loop below uses the attribute's position as an
    // index into rows.
    ASSERT_EQ(attrs.size(), o.rows.size());
    for (std::size_t i = 0; i < attrs.size(); ++i) {
      Row const& row = o.rows[i];
      EXPECT_EQ(attrs[i].name, row.name) << "declaration order";
      EXPECT_EQ(attrs[i].kind, row.kind) << row.name;
      // Reads by the expected name and not through attrs[i], so the lookup by name is tested
      // together with the value.
      EXPECT_EQ(Orba::attributeValue(*o.obj, row.name), row.expected) << row.name;
    }
  }
  // A type registered later without a row here fails until it is added.
  std::set<std::string> const notMadeHere = {"Orba::PtrInterface", "Orba::Entity", "Strand::Pam",
                                             "Interface::EthIntfStatus", "AgentBase::CAgent",
                                             "Arp::NeighborDir", "KernelNetworkInfo::ArpNeighborSharedData"};
  // Goes the other way, from the registry to the table: a registered type passes if an object of
  // it was checked above or if it is excused by name.
  for (Orba::Type const* t : Orba::types()) {
    EXPECT_TRUE(covered.count(t->name()) || notMadeHere.count(t->name())) << t->name() << " has no row";
  }
  // An excused name must still be registered, or a type that was renamed or removed would leave a
  // dead exception behind.
  for (std::string const& name : notMadeHere) EXPECT_TRUE(Orba::typeFind(name)) << name;
}

// Tells three outcomes of a lookup apart. A good key without a member gives null, a key of the
// wrong kind throws ArgumentException, and an attribute that does not exist or is no collection
// throws RangeException.
TEST_F(Generic, CollectionMembersByKeyAndWrongNamesOrKeys) {
  Strand::IntfId const e1("Ethernet1"), e2("Ethernet2");
  EXPECT_EQ(Orba::attributeMember(*sm(), "cdpPamSm", Value::intfId(e1)), ref(sm()->cdpPamSm(e1).ptr()));
  EXPECT_EQ(Orba::attributeMember(*sm(), "cdpPamSm", text("Ethernet1")), ref(sm()->cdpPamSm(e1).ptr()))
      << "a text names an interface";
  // Ethernet2 has a status but is not enabled, so it has no tracker. Its absence is an ordinary
  // answer and not an error.
  EXPECT_TRUE(Orba::attributeMember(*sm(), "ethIntfStatusSm", Value::intfId(e2)).isNull());
  // intfNames holds names with no object behind them, so a member that is present reads as true
  // where cdpPamSm gives a reference.
  EXPECT_EQ(Orba::attributeMember(*h.cdpConfig, "intfNames", Value::intfId(e1)), boolean(true));
  EXPECT_THROW(Orba::attributeMember(*sm(), "cdpPamSm", integer(1)), Orba::ArgumentException);
  EXPECT_THROW(Orba::attributeMember(*sm(), "hostName", Value::intfId(e1)), Orba::RangeException);
  EXPECT_THROW(Orba::attributeValue(*sm(), "noSuchAttribute"), Orba::RangeException);
  // The text form of a collection is its keys in brackets. A reference to the CdpSm, further down,
  // prints as the name of its type.
  EXPECT_EQ(Orba::attributeValue(*sm(), "ethIntfStatusSm").stringValue(), "[Ethernet1]");
  EXPECT_EQ(Orba::attributeValue(*sm(), "bridgingConfig").stringValue(), Orba::stringValue(sm()->bridgingConfig()))
      << "references print as the platform prints them";
  EXPECT_EQ(Orba::attributeValue(*h.creator(), "cdpSm").stringValue(), "CdpSm");
}

// Frame counts and traces show which handler ran. The count is taken before the first call and
// must have grown by exactly one at the end: doSendCdpFrame accounts for that one, so neither the
// handleIntfNames calls nor the refused ones may send.
TEST_F(Generic, HandlersByNameWithGoodAndBadArgumentLists) {
  Strand::IntfId const e1("Ethernet1");
  Orba::Ptr<CdpPamSm> const pamSm = sm()->cdpPamSm(e1);
  std::size_t const before = h.framesOn("Ethernet1");
  // A handler without a result gives a null value, while getManagementIpAddr below hands its
  // address back as a value.
  EXPECT_TRUE(Orba::handlerCall(*pamSm, "doSendCdpFrame", {}).isNull());
  EXPECT_EQ(h.framesOn("Ethernet1"), before + 1);
  EXPECT_EQ(Orba::handlerCall(*sm(), "getManagementIpAddr", {}), Value::address("10.0.0.1"));

  // Emptied before each of the two calls, so that a match can only come from the call just made.
  // Both overloads have the same name and are chosen by the number of arguments; the different
  // trace texts prove which one ran.
  h.traces.clear();
  Orba::handlerCall(*sm(), "handleIntfNames", {Value::intfId(e1)});
  EXPECT_TRUE(h.traces.has("CdpSm::handleIntfNames( Ethernet1 )")) << "the overload with a key";
  h.traces.clear();
  Orba::handlerCall(*sm(), "handleIntfNames", {});
  EXPECT_TRUE(h.traces.has("void Cdp::Agent::CdpSm::handleIntfNames()")) << "the overload without";

  struct Bad {
    Orba::PtrInterface* obj;
    std::string handler;
    std::vector<Value> args;
    std::string error;
  };
  // The messages are compared word for word. With two overloads the count message names both, "0
  // or 1". When the count fits but a kind does not, the message gives the argument's position,
  // counted from 1, the kind wanted and what was passed instead.
  std::vector<Bad> const bad = {
      {sm(), "handleIntfNames", {Value::intfId(e1), Value::intfId(e1)},
       "handleIntfNames takes 0 or 1 arguments, not 2"},
      {sm(), "handleIntfNames", {integer(3)}, "handleIntfNames: argument 1 must be interface id, not integer 3"},
      {sm(), "handlePam", {ref(sm())}, "handlePam: argument 1 must be interface id, not reference to CdpSm"},
      {pamSm.ptr(), "handleTxClock", {boolean(true)}, "handleTxClock takes 0 arguments, not 1"},
  };
  for (Bad const& b : bad) {
    // Caught by hand because the text matters and not only the type. ADD_FAILURE reports a call
    // that went through, and an exception of another type leaves the loop and fails the test.
    try {
      Orba::handlerCall(*b.obj, b.handler, b.args);
      ADD_FAILURE() << b.handler << " ran";
    } catch (Orba::ArgumentException const& e) {
      EXPECT_EQ(e.what(), b.error);
    }
  }
  // An unknown name gives RangeException, in contrast to the ArgumentException for bad arguments
  // to a known handler.
  EXPECT_THROW(Orba::handlerCall(*sm(), "handleNothing", {}), Orba::RangeException);
  EXPECT_EQ(h.framesOn("Ethernet1"), before + 1) << "a refused call runs nothing";
}

TEST_F(Generic, FactoriesByNameWithTheirInputs) {
  AgentCreator const* c = h.creator();
  // Arguments go by position: these nine stand in the same order as the input attributes of CdpSm,
  // from pamCollection to entMib. The list itself stays unchanged, because the failing calls at
  // the end derive theirs from it.
  std::vector<Value> const inputs = {
      ref(c->ethDevPamCollection().ptr()), ref(c->ethPhyIntfStatusDir().ptr()), ref(c->cdpConfig().ptr()),
      ref(c->pamDesiredIntfDir().ptr()),   ref(c->bridgingConfig().ptr()),      ref(c->netStatus().ptr()),
      ref(c->ipStatus().ptr()),            ref(c->ethLagIntfStatusDir().ptr()), ref(c->entMib().ptr())};
  {
    // A fresh CdpSm sees no packet access yet only if the collection is empty; use an empty one.
    Orba::Ptr<Interface::EthDevPamCollection> empty(new Interface::EthDevPamCollection("empty"));
    std::vector<Value> args = inputs;
    args[0] = ref(empty.ptr());
    Value const made = Orba::functionCall("cdpSmFactory", args);
    ASSERT_EQ(made.kind(), Value::Kind::reference);
    // A bare pointer to the object that `made` refers to, so it is used only inside this block,
    // while `made` exists.
    auto const* other = dynamic_cast<CdpSm const*>(made.asReference());
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->initialized());
    EXPECT_EQ(other->pamCollection(), empty.ptr());
    EXPECT_EQ(other->ethIntfStatusSms(), 1u) << "a tracker for the enabled Ethernet1";
    // The one for Port-Channel1. This second CdpSm shares the agent's directories and
    // configuration but has built trackers of its own from them.
    EXPECT_EQ(other->ethLagIntfStatusSms(), 1u);
    EXPECT_EQ(Orba::attributeValue(*other, "hostName"), text("sw1"));
  }
  {
    Orba::Ptr<Interface::EthPhyIntfStatus> const e2 = h.phy("Ethernet2");
    // Checked first, so that the true result after the call can be put down to the new tracker.
    EXPECT_FALSE(h.desired("Ethernet2"));
    // The parent is passed as a back reference here and as a plain reference for the lag tracker
    // below; the factories take both.
    Value const tracker = Orba::functionCall("ethIntfStatusSmFactory", {ref(e2.ptr()), Value::backReference(sm())});
    ASSERT_EQ(tracker.kind(), Value::Kind::reference);
    EXPECT_EQ(tracker.asReference()->fwkType().name(), "EthIntfStatusSm");
    EXPECT_TRUE(h.desired("Ethernet2")) << "initialized: forwarding model 4 asks for packet access";
  }
  Value const lagTracker =
      Orba::functionCall("ethLagIntfStatusSmFactory", {ref(h.lag("Port-Channel1").ptr()), ref(sm())});
  EXPECT_EQ(Orba::attributeValue(*lagTracker.asReference(), "intfId"), id("Port-Channel1"));

  sm()->hasNotificationActiveIs(false);  // the change reaches the handler only by name
  h.disable("Ethernet1");
  // Proves that the change did not arrive by notification. Without this the last check could pass
  // even if the call by name did nothing.
  ASSERT_TRUE(sm()->ethIntfStatusSm(Strand::IntfId("Ethernet1")));
  // A free function and not a handler, so the CdpSm it works on is passed as the first argument.
  Orba::functionCall("handleCdpConfigOrIntfStatus", {ref(sm()), id("Ethernet1")});
  sm()->hasNotificationActiveIs(true);
  EXPECT_FALSE(sm()->ethIntfStatusSm(Strand::IntfId("Ethernet1")));

  // Has no object, unlike the handler cases: a function is found by its name alone.
  struct Bad {
    std::string function;
    std::vector<Value> args;
    std::string error;
  };
  // Exchanging the first and third inputs puts a CdpConfig where the packet access collection
  // belongs. Both positions are then wrong, and the expected message names the first.
  std::vector<Value> swapped = inputs;
  std::swap(swapped[0], swapped[2]);
  // Each row breaks one rule of the argument check. Dropping the last input gives 8 arguments
  // where 9 are due, and an empty list is refused in the same way. The integer stands behind a
  // good first argument, so the message has to name argument 2. The lag case passes a real
  // interface status of a sister type, which shows that a reference is checked for the type it
  // points to and not merely for being a reference.
  std::vector<Bad> const bad = {
      {"cdpSmFactory", std::vector<Value>(inputs.begin(), inputs.end() - 1), "cdpSmFactory takes 9 arguments, not 8"},
      {"cdpSmFactory", swapped,
       "cdpSmFactory: argument 1 must be reference to Interface::EthDevPamCollection, not reference to Cdp::CdpConfig"},
      {"ethIntfStatusSmFactory", {ref(h.phy("Ethernet2").ptr()), integer(7)},
       "ethIntfStatusSmFactory: argument 2 must be reference to CdpSm, not integer 7"},
      {"ethLagIntfStatusSmFactory", {ref(h.phy("Ethernet2").ptr()), ref(sm())},
       "ethLagIntfStatusSmFactory: argument 1 must be reference to Interface::EthLagIntfStatus, not reference to "
       "Interface::EthPhyIntfStatus"},
      {"ethLagIntfStatusSmFactory", {}, "ethLagIntfStatusSmFactory takes 2 arguments, not 0"},
  };
  for (Bad const& b : bad) {
    try {
      Orba::functionCall(b.function, b.args);
      ADD_FAILURE() << b.function << " ran";
    } catch (Orba::ArgumentException const& e) {
      EXPECT_EQ(e.what(), b.error);
    }
  }
  // An unknown function fails with RangeException, as unknown handlers and attributes do.
  EXPECT_THROW(Orba::functionCall("noSuchFactory", {}), Orba::RangeException);
}

}  // namespace
