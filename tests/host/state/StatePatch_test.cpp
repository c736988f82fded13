/*
 * Plans JSON patches against a canonical state, lists the changes each would make and commits
 * them. The main check is that a script gives the same changes on the reduced state from `readBy`
 * as on the whole state. That reduction is made once, from the starting state and all patches
 * together, so it must also serve the later patches, which run on what the earlier ones committed.
 */
#include "host/state/StatePatch.h"

#include <gtest/gtest.h>

using host::Json;
using host::JsonPointer;
using host::StatePatch;

namespace {

// Puts the JSON pointer itself in front of the message, as these patches come from literals with
// no file position to report.
host::InputError plainError(JsonPointer const& at, std::string_view what) {
  return host::InputError(at.to_string() + ": " + std::string(what));
}

Json canonicalOf(char const* text) { return host::canonicalState(Json::parse(text), plainError); }

/// The changes each patch makes, planned and committed in turn on `state`.
std::vector<std::vector<host::JsonChange>> played(Json state, std::vector<Json> const& patches,
                                                  host::CanonicalOptions options) {
  std::vector<std::vector<host::JsonChange>> out;
  for (Json const& p : patches) {
    // Each plan is built on the state left by the commits before it. `state` is a by-value
    // parameter, so the caller's copy stays as it was for the next run.
    StatePatch plan(state, p, plainError, options);
    std::vector<host::JsonChange>& changes = out.emplace_back();
    // The changes are collected before the commit, while `state` is still the one the plan was
    // made from.
    plan.forEachChange([&](StatePatch::Change const& c) { changes.push_back(StatePatch::jsonChange(c)); });
    plan.doCommit(state);
  }
  return out;
}

TEST(StatePatch, theStateAScriptReadsPlansItAsTheWholeStateDoes) {
  Json const state = canonicalOf(R"({
    "sys/net/status": {"hostname": "sw1"},
    "interface/status/all": {"intfStatus": {"Ethernet3": {"deviceName": "veth3"}}},
    "interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {}, "Ethernet2": {}, "Ethernet3": {}}},
    "ip/status": {"ipIntfStatus": {"M1": "10.0.0.1", "M2": "10.0.0.2"}},
    "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true, "Ethernet2": true}}})");
  std::vector<Json> const patches = {
      Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": "down"}}}})"),
      Json::parse(R"({"interface/status/all": {"intfStatus": {"Ethernet3": null}},
                      "l2discovery/cdp/config": {"intfNames": {"Ethernet2": null, "Ethernet3": true}}})"),
      Json::parse(R"({"ip/status": {"ipIntfStatus": null}, "sys/net/status": {"domainName": "lab"}})"),
      Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": null, "Ethernet4": {}}}})"),
  };
  std::vector<Json const*> refs;
  // Only pointers are stored, so `patches` has to stay alive and unchanged while `refs` is used.
  for (Json const& p : patches) refs.push_back(&p);
  // Both settings are tried, as the reduced state must match the whole one whichever way the
  // option stands.
  for (bool const derive : {false, true}) {
    auto const whole = played(state, patches, {.deviceForEveryPhy = derive});
    EXPECT_EQ(played(StatePatch::readBy(state, refs), patches, {.deviceForEveryPhy = derive}), whole);
    EXPECT_EQ(whole[2].size(), 3U) << "two addresses removed, one field changed";
  }
  Json const read = StatePatch::readBy(state, refs);
  EXPECT_FALSE(read["interface/status/eth/phy/all"]["intfStatus"].contains("Ethernet2")) << "not named by any step";
  EXPECT_TRUE(read["ip/status"]["ipIntfStatus"].contains("M2")) << "removed whole by a step";
}

}  // namespace
