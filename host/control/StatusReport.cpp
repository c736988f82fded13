#include "host/control/StatusReport.h"

#include <cmath>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "host/neighbors/NeighborStatusText.h"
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

Value attr(PtrInterface const* obj, char const* name) { return obj ? Orba::attributeValue(*obj, name) : Value(); }
PtrInterface const* child(PtrInterface const* obj, char const* name) { return refOf(attr(obj, name)); }
Value member(PtrInterface const* obj, char const* name, IntfId id) {
  return obj ? Orba::attributeMember(*obj, name, Value::intfId(id)) : Value();
}
bool flag(Value const& v) { return v.kind() == Value::Kind::boolean && v.asBool(); }

template <class F>
void forKeys(PtrInterface const* obj, char const* name, F&& f) {
  Value const keys = attr(obj, name);
  if (keys.kind() != Value::Kind::keys) return;
  for (Value const& k : keys.asKeys()) {
    if (k.kind() == Value::Kind::intfId) f(k.asIntfId());
  }
}

std::string forwardingModelName(S64 code) { return schema::codeName(schema::forwardingModelNames, code); }
std::string linkName(S64 code) { return schema::codeName(schema::linkStatusNames, code); }

/// A time or null: negative stands for never, infinity for not scheduled.
Json timeOf(double t) { return t < 0 || std::isinf(t) ? Json() : Json(t); }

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
struct Walk {
  PtrInterface const* sm;
  PtrInterface const* phyDir;
  PtrInterface const* lagDir;
  PtrInterface const* cdpConfig;
  PtrInterface const* desired;
  PtrInterface const* pams;
};

/// One interface's road to sending, as read from the agent.
struct Road {
  bool portChannel;
  bool own;                          // its own configuration entry is true
  std::optional<IntfId> via;         // the CDP-enabled port-channel it is a member of
  PtrInterface const* status;        // its Ethernet or port-channel status
  PtrInterface const* viaStatus;     // the port-channel's status
  PtrInterface const* pam;
  PtrInterface const* tx;
  bool tracker;
  bool desired;
};

Road roadOf(Walk const& w, IntfId id, std::map<IntfId, IntfId> const& lagOf, std::set<IntfId> const& lags) {
  Road r{};
  r.portChannel = lags.count(id) != 0;
  r.own = flag(member(w.cdpConfig, r.portChannel ? "lagNames" : "intfNames", id));
  auto const lag = lagOf.find(id);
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

S64 forwardingModelOf(PtrInterface const* status) {
  return status ? attr(status, "forwardingModel").asInteger() : S64{Interface::forwardingModelInvalid};
}

std::string carriesNoCdp(std::string const& who, S64 forwardingModel) {
  return who + "forwarding model " + forwardingModelName(forwardingModel) + " carries no CDP";
}

/// Why an interface that is not sending does not send: the first missing step on its road.
std::string reasonOf(Road const& r, bool open, bool linkDown, std::string const& failing) {
  bool const enabled = r.own || r.via;
  if (r.portChannel) return enabled ? "a port-channel sends on its members" : "CDP not enabled";
  if (!enabled) return "CDP not enabled";
  if (!r.status) return "no interface status";
  if (!r.desired) {
    S64 const own = forwardingModelOf(r.status);
    S64 const lag = forwardingModelOf(r.viaStatus);
    if ((r.own || !r.via) && own <= Interface::forwardingModelLayer1) return carriesNoCdp("", own);
    if (!r.own && r.via && lag <= Interface::forwardingModelLayer1) return carriesNoCdp(r.via->stringValue() + " ", lag);
    return "no tracker has asked for packet access";
  }
  if (!open) return "packet access not open (no kernel device yet?)";
  if (linkDown) return "link down";
  if (!failing.empty()) return "sends fail (" + failing + ")";
  return "no transmitter scheduled";
}

/// The packet-access counters of a row; zeros without packet access.
void doAddCounters(Json& row, PtrInterface const* pam) {
  for (char const* name : {"framesSent", "bytesSent", "sendFailures", "framesReceived", "framesDropped"}) {
    row[name] = pam ? attr(pam, name).asInteger() : 0;
  }
  row["sendFailuresByErrno"] = failuresByErrno(pam ? attr(pam, "sendFailuresByErrno").asText() : "");
}

Json rowOf(Walk const& w, IntfId id, std::map<IntfId, IntfId> const& lagOf, std::set<IntfId> const& lags,
           double now) {
  Road const r = roadOf(w, id, lagOf, lags);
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
  S64 const link = r.status && !r.portChannel ? attr(r.status, "linkStatus").asInteger() : -1;
  row["link"] = link >= 0 ? Json(linkName(link)) : Json();
  row["forwardingModel"] = r.status ? Json(forwardingModelName(forwardingModelOf(r.status))) : Json();
  doAddCounters(row, r.pam);

  double const last = r.pam ? attr(r.pam, "lastSendTime").asReal() : -1;
  double const lastFailure = r.pam ? attr(r.pam, "lastFailureTime").asReal() : -1;
  // Asked for "at once" (0) means due now.
  double const next = std::max(r.tx ? attr(r.tx, "txClockTimeMin").asReal() : Orba::Clock::never, now);
  row["lastFrameTime"] = timeOf(last);
  row["nextFrameTime"] = timeOf(next);
  bool const failing = lastFailure >= 0 && lastFailure >= last;
  bool const sending = !r.portChannel && r.tx && !std::isinf(next) && !failing;
  row["sending"] = sending;
  std::string const failures = failing ? attr(r.pam, "sendFailuresByErrno").asText() : "";
  row["reason"] = sending ? Json() : Json(reasonOf(r, open, link == Interface::linkDown, failures));
  return row;
}

std::string yesNo(Json const& v) { return v.get<bool>() ? "yes" : "no"; }

std::string timeText(Json const& t) {
  if (t.is_null()) return "-";
  std::ostringstream os;
  os << std::fixed << std::setprecision(1) << t.get<double>();
  return os.str();
}

}  // namespace

Json statusReport(PtrInterface const* agent, double now) {
  Json report;
  report["time"] = now;
  report["identity"] = nullptr;
  report["interfaces"] = Json::array();
  PtrInterface const* creator = child(agent, "agent");
  Walk const w{child(creator, "cdpSm"),       child(creator, "ethPhyIntfStatusDir"),
               child(creator, "ethLagIntfStatusDir"), child(creator, "cdpConfig"),
               child(creator, "pamDesiredIntfDir"),   child(creator, "ethDevPamCollection")};
  if (!w.sm) return report;

  Json identity;
  identity["deviceId"] = attr(child(w.sm, "bridgingConfig"), "bridgeMacAddr").stringValue();
  identity["hostName"] = attr(w.sm, "hostName").asText();
  identity["softwareVersion"] = attr(w.sm, "softwareVersion").asText();
  // A query: it reads the IP status and changes nothing.
  identity["managementAddress"] =
      Orba::handlerCall(const_cast<PtrInterface&>(*w.sm), "getManagementIpAddr", {}).stringValue();
  report["identity"] = identity;

  std::map<IntfId, bool> ids;  // natural interface-name order
  std::map<IntfId, IntfId> lagOf;
  std::set<IntfId> lags;
  auto const add = [&](IntfId id) { ids.emplace(id, true); };
  forKeys(w.phyDir, "intfStatus", add);
  forKeys(w.lagDir, "intfStatus", [&](IntfId lag) {
    add(lag);
    lags.insert(lag);
    forKeys(refOf(member(w.lagDir, "intfStatus", lag)), "member", [&](IntfId m) {
      lagOf.emplace(m, lag);
      add(m);
    });
  });
  forKeys(w.cdpConfig, "intfNames", add);
  forKeys(w.cdpConfig, "lagNames", [&](IntfId lag) {
    add(lag);
    lags.insert(lag);
  });
  forKeys(w.desired, "intfDesired", add);
  forKeys(w.pams, "intfPam", add);
  forKeys(w.sm, "cdpPamSm", add);
  for (auto const& [id, unused] : ids) report["interfaces"].push_back(rowOf(w, id, lagOf, lags, now));
  return report;
}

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
    out << std::left << std::setw(20) << label << (v.empty() ? "-" : v) << '\n';
  };
  line("device id", "deviceId");
  line("host name", "hostName");
  line("software", "softwareVersion");
  line("management address", "managementAddress");
  out << '\n';

  std::vector<std::vector<std::string>> rows = {
      {"interface", "cdp", "status", "tracker", "desired", "pam", "link", "forwarding", "sent", "failed", "last",
       "next", "state"}};
  for (Json const& i : report["interfaces"]) {
    std::string cdp = yesNo(i["cdpEnabled"]);
    if (!i["cdpEnabled"].get<bool>() && !i["enabledVia"].is_null()) cdp = "via " + i["enabledVia"].get<std::string>();
    rows.push_back({i["name"].get<std::string>(), cdp, yesNo(i["statusPresent"]), yesNo(i["tracker"]),
                    yesNo(i["desired"]), yesNo(i["packetAccessOpen"]),
                    i["link"].is_null() ? "-" : i["link"].get<std::string>(),
                    i["forwardingModel"].is_null() ? "-" : i["forwardingModel"].get<std::string>(),
                    std::to_string(i["framesSent"].get<S64>()), std::to_string(i["sendFailures"].get<S64>()),
                    timeText(i["lastFrameTime"]), timeText(i["nextFrameTime"]),
                    i["reason"].is_null() ? "sending" : i["reason"].get<std::string>()});
  }
  std::vector<std::size_t> width(rows[0].size(), 0);
  for (auto const& r : rows) {
    for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
  }
  for (auto const& r : rows) {
    std::string text;
    for (std::size_t c = 0; c < r.size(); ++c) {
      bool const number = c == 8 || c == 9;
      std::string cell = r[c];
      std::string const pad(width[c] - cell.size(), ' ');
      text += (c ? "  " : "") + (number ? pad + cell : c + 1 == r.size() ? cell : cell + pad);
    }
    out << text << '\n';
  }
  out << neighborsStatusText(report);
  return out.str();
}

}  // namespace host
