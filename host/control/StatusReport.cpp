/*
 * Builds the status report by reading the agent's attributes by name, and renders such a report as
 * a text table. agentObjectsOf finds the collections, Names gathers the interfaces from them,
 * sendingPathOf collects the facts about one interface, and rowOf turns those into a row, with
 * reasonOf saying why nothing is sent. statusReport does this in one go. StatusReportBuild does it
 * in time-limited slices and keeps JSON text: construct it, call doRows until it returns true,
 * then take parts or text once.
 */
#include "host/control/StatusReport.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <sstream>
#include <utility>

#include "host/json/TableText.h"
#include "host/schema/StateSchema.h"
#include "interface/EthIntfStatus.h"
#include "orba/Clock.h"
#include "orba/Description.h"

namespace host {

namespace {

using Orba::PtrInterface;
using Orba::Value;
using Strand::IntfId;

PtrInterface const* refOf(Value const& v) { return v.kind() == Value::Kind::reference ? v.asReference() : nullptr; }

// A null object gives an empty value, and refOf turns whatever is not a reference into null, so
// lookups can be chained without a test at each step.
Value attr(PtrInterface const* obj, char const* name) { return obj ? Orba::attributeValue(*obj, name) : Value(); }
PtrInterface const* child(PtrInterface const* obj, char const* name) { return refOf(attr(obj, name)); }
Value member(PtrInterface const* obj, char const* name, IntfId id) {
  return obj ? Orba::attributeMember(*obj, name, Value::intfId(id)) : Value();
}
// A value of another kind counts as false, so a missing configuration entry reads like one that is
// switched off.
bool flag(Value const& v) { return v.kind() == Value::Kind::boolean && v.asBool(); }

template <class F>
void forKeys(PtrInterface const* obj, char const* name, F&& f) {
  Value const keys = attr(obj, name);
  // An attribute that holds no keys, as when the object is null, is simply visited zero times;
  // callers need not test first.
  if (keys.kind() != Value::Kind::keys) return;
  for (Value const& k : keys.asKeys()) {
    if (k.kind() == Value::Kind::intfId) f(k.asIntfId());
  }
}

std::string forwardingModelName(S64 code) { return schema::codeName(schema::forwardingModelNames, code); }
std::string linkName(S64 code) { return schema::codeName(schema::linkStatusNames, code); }

/// A time or null: negative stands for never, infinity for not scheduled.
Json timeOf(double t) { return t < 0 || std::isinf(t) ? Json() : Json(t); }

// "ENETDOWN:3 ENOBUFS:1" becomes {"ENETDOWN":3,"ENOBUFS":1}. The last colon splits an item, an
// item without one is skipped, and empty text gives an empty object. What follows the colon must
// be a number, or stoull throws.
Json failuresByErrno(std::string const& text) {
  Json out = Json::object();
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    auto const colon = item.rfind(':');
    if (colon == std::string::npos) continue;
    out[item.substr(0, colon)] = std::stoull(item.substr(colon + 1));
  }
  return out;
}

/// The agent's objects that the rows are read from.
struct AgentObjects {
  // Null while the agent is not built, which is the test for leaving out the identity and the
  // rows. The other pointers may be null as well and then contribute no names.
  PtrInterface const* sm;
  PtrInterface const* phyDir;
  PtrInterface const* lagDir;
  PtrInterface const* cdpConfig;
  PtrInterface const* desired;
  PtrInterface const* pams;
};

/// What stands between one interface and sending, as read from the agent.
struct SendingPath {
  bool portChannel;
  bool own;                          // its own configuration entry is true
  std::optional<IntfId> via;         // the CDP-enabled port-channel it is a member of
  PtrInterface const* status;        // its Ethernet or port-channel status
  PtrInterface const* viaStatus;     // the port-channel's status
  PtrInterface const* pam;
  // Holds the time of the next frame; null means that nothing is scheduled.
  PtrInterface const* tx;
  // Whether sm holds an object for this interface, looked up in a different collection for a
  // port-channel; shown in the row but not used by reasonOf.
  bool tracker;
  bool desired;
};

SendingPath sendingPathOf(AgentObjects const& w, IntfId id, std::map<IntfId, IntfId> const& lagOf, std::set<IntfId> const& lags) {
  SendingPath r{};
  r.portChannel = lags.count(id) != 0;
  r.own = flag(member(w.cdpConfig, r.portChannel ? "lagNames" : "intfNames", id));
  auto const lag = lagOf.find(id);
  // Membership alone is not enough: if Ethernet1 belongs to Port-Channel5 and the entry for
  // Port-Channel5 is false or missing, `via` stays empty and only Ethernet1's own entry can enable
  // it.
  if (!r.portChannel && lag != lagOf.end() && flag(member(w.cdpConfig, "lagNames", lag->second))) {
    r.via = lag->second;
    r.viaStatus = refOf(member(w.lagDir, "intfStatus", lag->second));
  }
  r.status = refOf(member(r.portChannel ? w.lagDir : w.phyDir, "intfStatus", id));
  r.pam = refOf(member(w.pams, "intfPam", id));
  r.tx = refOf(member(w.sm, "cdpPamSm", id));
  r.tracker = refOf(member(w.sm, r.portChannel ? "ethLagIntfStatusSm" : "ethIntfStatusSm", id)) != nullptr;
  r.desired = flag(member(w.desired, "intfDesired", id));
  return r;
}

// A missing status reads as the invalid model, so reasonOf can compare models without testing for
// null.
S64 forwardingModelOf(PtrInterface const* status) {
  return status ? attr(status, "forwardingModel").asInteger() : S64{Interface::forwardingModelInvalid};
}

std::string carriesNoCdp(std::string const& who, S64 forwardingModel) {
  return who + "forwarding model " + forwardingModelName(forwardingModel) + " carries no CDP";
}

/// Why an interface that is not sending does not send: the first missing step on its road.
std::string reasonOf(SendingPath const& r, bool open, bool linkDown, std::string const& failing) {
  // The tests follow the road from configuration to schedule, and each may assume that the earlier
  // ones passed: "link down" is said only of an enabled interface that was asked to send and whose
  // device is open. Reordering them would hide the first cause behind a later one.
  bool const enabled = r.own || r.via;
  if (r.portChannel) return enabled ? "a port-channel sends on its members" : "CDP not enabled";
  if (!enabled) return "CDP not enabled";
  if (!r.status) return "no status for this interface";
  if (!r.desired) {
    S64 const own = forwardingModelOf(r.status);
    S64 const lag = forwardingModelOf(r.viaStatus);
    // An interface enabled by its own entry is judged by its own model, even when its port-channel
    // is enabled too. One enabled only through the port-channel is judged by that one's model, and
    // the message then begins with the port-channel's name.
    if ((r.own || !r.via) && own <= Interface::forwardingModelLayer1) return carriesNoCdp("", own);
    if (!r.own && r.via && lag <= Interface::forwardingModelLayer1) return carriesNoCdp(r.via->stringValue() + " ", lag);
    return "not asked to send yet";
  }
  if (!open) return "device not open (no kernel device yet?)";
  if (linkDown) return "link down";
  if (!failing.empty()) return "sends fail (" + failing + ")";
  return "no frame scheduled";
}

/// The packet-access counters of a row; zeros without packet access.
void doAddCounters(Json& row, PtrInterface const* pam) {
  for (char const* name : {"framesSent", "bytesSent", "sendFailures", "framesReceived", "framesDropped"}) {
    // The keys are written even without packet access, because tableReadable refuses a row that
    // lacks its integer counts.
    row[name] = pam ? attr(pam, name).asInteger() : 0;
  }
  row["sendFailuresByErrno"] = failuresByErrno(pam ? attr(pam, "sendFailuresByErrno").asText() : "");
}

Json rowOf(AgentObjects const& w, IntfId id, std::map<IntfId, IntfId> const& lagOf, std::set<IntfId> const& lags,
           double now) {
  SendingPath const r = sendingPathOf(w, id, lagOf, lags);
  bool const open = r.pam && !flag(attr(r.pam, "closed"));
  Json row;
  row["name"] = id.stringValue();
  row["portChannel"] = r.portChannel;
  row["cdpEnabled"] = r.own;
  row["enabledVia"] = r.via ? Json(r.via->stringValue()) : Json();
  row["statusPresent"] = r.status != nullptr;
  row["tracker"] = r.tracker;
  row["desired"] = r.desired;
  row["packetAccessOpen"] = open;
  row["transmitter"] = r.tx != nullptr;
  // -1 stands for "no link to tell", for a port-channel or a missing status, and is written as
  // null.
  S64 const link = r.status && !r.portChannel ? attr(r.status, "linkStatus").asInteger() : -1;
  row["link"] = link >= 0 ? Json(linkName(link)) : Json();
  row["forwardingModel"] = r.status ? Json(forwardingModelName(forwardingModelOf(r.status))) : Json();
  doAddCounters(row, r.pam);

  // -1 means that it has not happened; timeOf writes it as null, and the test for failing below
  // excludes it.
  double const last = r.pam ? attr(r.pam, "lastSendTime").asReal() : -1;
  double const lastFailure = r.pam ? attr(r.pam, "lastFailureTime").asReal() : -1;
  // Asked for "at once" (0) means due now.
  double const next = std::max(r.tx ? attr(r.tx, "txClockTimeMin").asReal() : Orba::Clock::never, now);
  row["lastFrameTime"] = timeOf(last);
  row["nextFrameTime"] = timeOf(next);
  // The latest attempt decides: a frame at 40 and a failure at 50 is failing, a frame at 60 ends
  // that. Equal times count as failing, and so does a failure before any frame was sent.
  bool const failing = lastFailure >= 0 && lastFailure >= last;
  // A failing interface can still have a next time, which the row keeps, but it is not called
  // sending, so that its errors appear as the reason.
  bool const sending = !r.portChannel && r.tx && !std::isinf(next) && !failing;
  row["sending"] = sending;
  std::string const failures = failing ? attr(r.pam, "sendFailuresByErrno").asText() : "";
  // Null exactly when sending; statusText relies on that to print "sending" in the state column.
  row["reason"] = sending ? Json() : Json(reasonOf(r, open, link == Interface::linkDown, failures));
  return row;
}

std::string timeText(Json const& t) {
  if (t.is_null()) return "-";
  std::ostringstream os;
  os << std::fixed << std::setprecision(1) << t.get<double>();
  return os.str();
}

/// A span of time as people read it: whole seconds up to 100 s, then minutes, then hours.
std::string spanText(double seconds) {
  // Fractions are dropped: 99.9 gives "99 s", 100 gives "1 min", 5999 gives "99 min" and 6000
  // gives "1 h".
  if (seconds < 100) return std::to_string(static_cast<long long>(seconds)) + " s";
  if (seconds < 6000) return std::to_string(static_cast<long long>(seconds / 60)) + " min";
  return std::to_string(static_cast<long long>(seconds / 3600)) + " h";
}

/// "12 s ago", from the report's own time; "-" for never.
std::string agoText(Json const& now, Json const& t) {
  if (t.is_null() || !now.is_number()) return "-";
  // A time later than the report's own is shown as "0 s ago", not as a negative span.
  return spanText(std::max(0.0, now.get<double>() - t.get<double>())) + " ago";
}

/// "in 18 s" (rounded up: not earlier than said), "now" when due; "-" when not scheduled.
std::string dueText(Json const& now, Json const& t) {
  if (t.is_null() || !now.is_number()) return "-";
  // 12.2 s ahead gives "in 13 s"; a time equal to the report's or before it gives "now".
  double const left = std::ceil(t.get<double>() - now.get<double>());
  return left <= 0 ? "now" : "in " + spanText(left);
}

std::string cdpText(Json const& i) {
  // Its own entry wins: an interface enabled both ways shows "on" and not the port-channel.
  if (i["cdpEnabled"].get<bool>()) return "on";
  return i["enabledVia"].is_null() ? "off" : "via " + i["enabledVia"].get<std::string>();
}

AgentObjects agentObjectsOf(PtrInterface const* agent) {
  PtrInterface const* creator = child(agent, "agent");
  return {child(creator, "cdpSm"),       child(creator, "ethPhyIntfStatusDir"),
          child(creator, "ethLagIntfStatusDir"), child(creator, "cdpConfig"),
          child(creator, "pamDesiredIntfDir"),   child(creator, "ethDevPamCollection")};
}

// Needs a non-null w.sm, which the handler call dereferences; headOf tests for it.
Json identityOf(AgentObjects const& w) {
  Json identity;
  identity["deviceId"] = attr(child(w.sm, "bridgingConfig"), "bridgeMacAddr").stringValue();
  identity["hostName"] = attr(w.sm, "hostName").asText();
  identity["softwareVersion"] = attr(w.sm, "softwareVersion").asText();
  // A query: it reads the IP status and changes nothing.
  identity["managementAddress"] =
      Orba::handlerCall(const_cast<PtrInterface&>(*w.sm), "getManagementIpAddr", {}).stringValue();
  return identity;
}

/// The report without rows: time, identity (null while the agent is not built), no interfaces.
Json headOf(AgentObjects const& w, double now) {
  Json report;
  report["time"] = now;
  report["identity"] = w.sm ? identityOf(w) : Json();
  // Has to stay the last member in the text: StatusReportBuild cuts off the closing "]}" and
  // appends its rows there.
  report["interfaces"] = Json::array();
  return report;
}

/// Invalid UTF-8 (a kernel name, a host name) becomes U+FFFD, as every other writer does.
std::string textOf(Json const& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

/// Every interface a row is shown for, in natural name order, and the port-channels among them,
/// read one collection at a time. Most names are in several collections: each is kept once, by
/// its dense index, and sorted once at the end.
struct StatusReportBuild::Names {
  static constexpr int stages = 8;  // seven collections, then the sort
  std::vector<IntfId> ids;
  std::map<IntfId, IntfId> lagOf;
  std::set<IntfId> lags;
  std::vector<bool> seen;
  int stage = 0;

  bool complete() const noexcept { return stage == stages; }
  void add(IntfId id) {
    // At least doubling keeps rising indexes from resizing on each call: with 100 entries, index
    // 100 grows the vector to 200.
    if (seen.size() <= id.index()) seen.resize(std::max<std::size_t>(id.index() + 1, seen.size() * 2));
    if (seen[id.index()]) return;
    seen[id.index()] = true;
    ids.push_back(id);
  }
  void addLag(IntfId lag) {
    add(lag);
    lags.insert(lag);
  }
  void doStage(AgentObjects const& w) {
    auto const one = [this](IntfId id) { add(id); };
    // One call handles one collection, and the eighth sorts. A new collection needs its own case
    // and a higher `stages`, or complete() would turn true before the sort.
    switch (stage++) {
      case 0: return forKeys(w.phyDir, "intfStatus", one);
      case 1:
        return forKeys(w.lagDir, "intfStatus", [&](IntfId lag) {
          addLag(lag);
          forKeys(refOf(member(w.lagDir, "intfStatus", lag)), "member", [&](IntfId m) {
            // emplace keeps the first port-channel found for a member. The member is also added as
            // a name, so it gets a row even without an Ethernet status.
            lagOf.emplace(m, lag);
            add(m);
          });
        });
      case 2: return forKeys(w.cdpConfig, "intfNames", one);
      // A port-channel that is configured but has no status must enter `lags` as well, or
      // sendingPathOf would look it up among the Ethernet interfaces.
      case 3: return forKeys(w.cdpConfig, "lagNames", [this](IntfId lag) { addLag(lag); });
      case 4: return forKeys(w.desired, "intfDesired", one);
      case 5: return forKeys(w.pams, "intfPam", one);
      case 6: return forKeys(w.sm, "cdpPamSm", one);
      default:
        std::sort(ids.begin(), ids.end());
        seen = {};
    }
  }
};

StatusReportBuild::StatusReportBuild(PtrInterface const* agent, double now, StatusRowAddition addition)
    : now_(now), addition_(std::move(addition)) {
  AgentObjects const w = agentObjectsOf(agent);
  std::string head = textOf(headOf(w, now));
  // An empty report ends in "[]}", so what remains ends in the opening bracket, ready for the
  // first row.
  head.resize(head.size() - 2);  // "]}", written when the rows are done
  parts_.push_back(std::move(head));
  // Without an agent names_ stays null, which done() takes as finished: the report is then the
  // head and its closing brackets.
  if (w.sm) names_ = std::make_unique<Names>();
}

// Defined here, where Names is a complete type, as unique_ptr needs in order to delete it.
StatusReportBuild::~StatusReportBuild() = default;

bool StatusReportBuild::doRows(PtrInterface const* agent, std::chrono::steady_clock::duration budget) {
  auto const end = std::chrono::steady_clock::now() + budget;
  // Read afresh: between two turns the agent may have dropped what the last slice read.
  AgentObjects const w = agentObjectsOf(agent);
  // With the agent gone, dropping the names ends the build; rows already written stay in the
  // report.
  if (!w.sm) names_.reset();
  while (names_ && !names_->complete()) {
    names_->doStage(w);
    // The time is looked at between collections, not inside one, so a single collection is the
    // smallest step and may overrun the budget.
    if (std::chrono::steady_clock::now() >= end) return done();
  }
  std::string part;
  while (names_ && next_ < names_->ids.size()) {
    // next_ counts over the whole build, not the slice: a slice that starts at row 40 begins with
    // a comma, and only the very first row goes without.
    if (next_ > 0) part += ',';
    // now_ is the time the build started with, so rows from later slices are still measured
    // against the "time" in the head.
    Json row = rowOf(w, names_->ids[next_++], names_->lagOf, names_->lags, now_);
    if (addition_) addition_(row);
    part += textOf(row);
    // Tested after the row, so that even a budget of zero moves the build forward.
    if (std::chrono::steady_clock::now() >= end) break;
  }
  parts_.push_back(std::move(part));
  return done();
}

bool StatusReportBuild::done() const noexcept { return !names_ || (names_->complete() && next_ >= names_->ids.size()); }

std::vector<std::string> StatusReportBuild::parts() && {
  // Closes what the constructor left open. A second call would add the brackets again, so the
  // object is used up here.
  parts_.emplace_back("]}");
  return std::move(parts_);
}

std::string StatusReportBuild::text() && {
  std::string out;
  for (std::string const& p : std::move(*this).parts()) out += p;
  return out;
}

Json statusReport(PtrInterface const* agent, double now, StatusRowAddition const& addition) {
  AgentObjects const w = agentObjectsOf(agent);
  Json report = headOf(w, now);
  if (!w.sm) return report;
  // The same stages and rowOf as in the sliced build, without a time limit. Strings stay as they
  // were read; invalid UTF-8 is not replaced here.
  StatusReportBuild::Names names;
  while (!names.complete()) names.doStage(w);
  for (IntfId id : names.ids) {
    Json row = rowOf(w, id, names.lagOf, names.lags, now);
    if (addition) addition(row);
    report["interfaces"].push_back(std::move(row));
  }
  return report;
}

// Reads members without checking them, so a report from outside has to pass tableReadable first,
// as printoutOf arranges.
std::string statusText(Json const& report) {
  std::ostringstream out;
  out << "time " << timeText(report["time"]) << " s\n";
  Json const& identity = report["identity"];
  if (identity.is_null()) {
    out << "the agent is not running\n";
    return out.str();
  }
  auto const line = [&](char const* label, char const* key) {
    std::string const v = identity[key].get<std::string>();
    out << std::left << std::setw(20) << label << (v.empty() ? "-" : TableText::readable(v)) << '\n';
  };
  line("device id", "deviceId");
  line("host name", "hostName");
  line("software", "softwareVersion");
  line("management address", "managementAddress");
  out << '\n';

  Json const& now = report["time"];
  std::vector<std::vector<std::string>> rows = {
      {"interface", "CDP", "link", "frames", "failed", "last sent", "next", "state"}};
  for (Json const& i : report["interfaces"]) {
    // The cells follow the order of the eight headings above.
    rows.push_back({i["name"].get<std::string>(), cdpText(i), i["link"].is_null() ? "-" : i["link"].get<std::string>(),
                    std::to_string(i["framesSent"].get<S64>()), std::to_string(i["sendFailures"].get<S64>()),
                    agoText(now, i["lastFrameTime"]), dueText(now, i["nextFrameTime"]),
                    i["reason"].is_null() ? "sending" : i["reason"].get<std::string>()});
  }
  // The two true flags stand at the number columns, frames and failed; a column put before them
  // has to shift the flags.
  out << TableText::table(rows, {false, false, false, true, true});
  return out.str();
}

}  // namespace host
