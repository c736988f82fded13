/*
 * Turns the neighbour table into JSON, and that JSON into text. neighborOf builds the object for
 * one neighbour, with null for optional numbers the neighbour did not send, and neighborsReport
 * gathers these objects with a row of counters for each interface. neighborsText works from the
 * JSON alone, reading it through at and text, which turn a missing member into null and null into
 * a dash. The doAdd functions put a shorter form of the same data into the rows of a status
 * report.
 */
#include "host/neighbors/NeighborReport.h"

#include <arpa/inet.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <vector>

#include "host/json/TableText.h"
#include "host/neighbors/ShownText.h"

namespace host {

// Bits 0 to 10 in order, one entry each. capabilitiesOf starts its unnamed bits at 11 and
// neighborsText ends its legend at 0x400, so a new entry needs both changed. The names go into the
// JSON, where capabilityCodes looks them up again.
CapabilityName const capabilityNames[11] = {
    {0x001, "Router", "R"},  {0x002, "Trans-Bridge", "T"}, {0x004, "Source-Route-Bridge", "B"},
    {0x008, "Switch", "S"},  {0x010, "Host", "H"},         {0x020, "IGMP", "I"},
    {0x040, "Repeater", "r"}, {0x080, "Phone", "P"},        {0x100, "Remote", "D"},
    {0x200, "CVTA", "C"},    {0x400, "Two-port-MAC-Relay", "M"},
};

namespace {

// Keeps a text that was sent empty apart from one that was not sent: the first gives a string, the
// second null.
Json textOrNull(std::string_view raw, bool present) { return present ? Json(shownText(raw, true)) : Json(); }

std::string hexOf(std::string_view bytes) {
  std::string out;
  char two[3];
  for (char c : bytes) {
    // The cast stops sign extension: where char is signed, byte 0x80 would print as ffffff80 and
    // be cut to ff.
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

std::string macOf(std::array<U8, 6> const& m) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return text;
}

std::string addressText(NeighborAddress const& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.family == CdpAddress::Family::ipv4) inet_ntop(AF_INET, a.address().data(), text, sizeof text);
  if (a.family == CdpAddress::Family::ipv6) inet_ntop(AF_INET6, a.address().data(), text, sizeof text);
  // An address of another family has no standard text, so its bytes are given in hex.
  return a.family == CdpAddress::Family::other ? hexOf(a.address()) : text;
}

Json addressesOf(std::vector<NeighborAddress> const& list) {
  Json out = Json::array();
  for (NeighborAddress const& a : list) {
    Json entry;
    entry["family"] = a.family == CdpAddress::Family::ipv4 ? "ipv4" : a.family == CdpAddress::Family::ipv6 ? "ipv6" : "other";
    entry["address"] = addressText(a);
    if (a.family == CdpAddress::Family::other) {
      entry["protocolType"] = a.protocolType;
      entry["protocol"] = hexOf(a.protocol());
    }
    out.push_back(entry);
  }
  return out;
}

/// The dotted form of an object identifier sent in BER (with or without its tag and length);
/// empty when the bytes are no identifier.
std::string oidText(std::string_view ber) {
  // The two leading bytes are dropped only if they are the tag 06 and a length that matches the
  // rest: 06 03 2b 06 01 becomes 2b 06 01, which reads as 1.3.6.1.
  if (ber.size() >= 2 && static_cast<U8>(ber[0]) == 0x06 && static_cast<U8>(ber[1]) == ber.size() - 2) {
    ber = ber.substr(2);
  }
  if (ber.empty()) return {};
  std::string out;
  U64 value = 0;
  bool first = true;
  for (std::size_t i = 0; i < ber.size(); ++i) {
    auto const c = static_cast<U8>(ber[i]);
    // Checked before the shift, so that the seven new bits cannot push any out at the top: 2^56
    // shifted by 7 is 2^63, which still fits.
    if (value > (U64{1} << 56)) return {};
    value = value << 7 | (c & 0x7f);
    if (c & 0x80) {
      // A set high bit promises another byte; at the end of the input the number is unfinished and
      // the whole identifier is refused.
      if (i + 1 == ber.size()) return {};
      continue;
    }
    if (first) {
      // The first number packs two arcs as 40 * top + second, where top is at most 2. So 43 gives
      // 1.3, while 1079 (bytes 88 37) gives 2.999, as only top 2 allows a second arc above 39.
      U64 const top = value < 80 ? value / 40 : 2;
      out = std::to_string(top) + "." + std::to_string(value - top * 40);
      first = false;
    } else {
      out += "." + std::to_string(value);
    }
    value = 0;
  }
  return out;
}

// Null for a neighbour that sent no such field; an object whose "vlan" is null for one that sent
// the field without a VLAN.
Json voiceVlanOf(std::optional<CdpVoiceVlan> const& v) {
  if (!v) return Json();
  return Json{{"data", v->data}, {"vlan", v->vlan ? Json(*v->vlan) : Json()}};
}

template <class T>
Json numberOr(std::optional<T> const& v) {
  return v ? Json(*v) : Json();
}

Json capabilitiesOf(std::optional<U32> bits) {
  Json out = Json::array();
  if (!bits) return out;
  for (CapabilityName const& c : capabilityNames) {
    if (*bits & c.bit) out.push_back(c.name);
  }
  // Bits without a name are still reported, by number: 0x1001 gives "Router" and "bit 12".
  for (unsigned b = 11; b < 32; ++b) {
    if (*bits & (U32{1} << b)) out.push_back("bit " + std::to_string(b));
  }
  return out;
}

Json neighborOf(Neighbor const& n, double now) {
  Json j;
  j["interface"] = n.intf.stringValue();
  j["deviceId"] = shownText(n.deviceId);
  j["portId"] = shownText(n.portId);
  j["holdTime"] = n.holdTime;
  // Whole seconds, rounded down: expiry at 190.0 seen at 12.3 gives 177. The floor at zero covers
  // an entry whose time has passed but which the timer has not removed yet.
  j["holdTimeLeft"] = static_cast<S64>(std::max(0.0, std::floor(n.expiresAt() - now)));
  j["lastHeard"] = n.heardAt;
  j["version"] = n.version;
  j["sourceMac"] = macOf(n.source);
  j["capabilities"] = capabilitiesOf(n.capabilities);
  j["capabilityBits"] = numberOr(n.capabilities);
  j["platform"] = shownText(n.platform());
  j["software"] = shownText(n.software(), true);
  j["systemName"] = shownText(n.systemName());
  j["addresses"] = addressesOf(n.addresses);
  j["managementAddresses"] = addressesOf(n.managementAddresses);
  Json prefixes = Json::array();
  for (CdpPrefix const& p : n.ipPrefixes) {
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u/%u", p.network[0], p.network[1], p.network[2], p.network[3], p.length);
    prefixes.push_back(text);
  }
  j["ipPrefixes"] = prefixes;
  j["vtpDomain"] = shownText(n.vtpDomain());
  j["nativeVlan"] = numberOr(n.nativeVlan);
  // A value other than 0 or 1 is shown as the number that was sent.
  j["duplex"] = !n.duplex ? Json() : *n.duplex == 0 ? Json("half") : *n.duplex == 1 ? Json("full") : Json(*n.duplex);
  j["voiceVlanReply"] = voiceVlanOf(n.voiceVlanReply);
  j["voiceVlanQuery"] = voiceVlanOf(n.voiceVlanQuery);
  j["powerMilliwatts"] = numberOr(n.power);
  j["mtu"] = numberOr(n.mtu);
  j["trustBitmap"] = numberOr(n.trustBitmap);
  j["untrustedCos"] = numberOr(n.untrustedCos);
  std::string const oid = oidText(n.systemObjectId());
  // Three outcomes: null when nothing was sent, the dotted form when the bytes decode, and their
  // hex when they do not.
  j["systemObjectId"] = n.systemObjectId().empty() ? Json() : oid.empty() ? Json(hexOf(n.systemObjectId())) : Json(oid);
  // The location type tells whether a location was sent at all, so an empty location with a type
  // stays a string.
  j["location"] = textOrNull(n.location(), n.locationType.has_value());
  j["locationType"] = numberOr(n.locationType);
  Json unknown = Json::array();
  for (CdpUnknownTlv const& u : n.unknownTlvs) unknown.push_back(Json{{"type", u.type}, {"length", u.length}});
  j["unknownTlvs"] = unknown;
  j["cut"] = n.cut;
  return j;
}

Json countersOf(NeighborCounters const& c) {
  return Json{{"framesReceived", c.framesReceived}, {"framesTaken", c.framesTaken},
              {"checksumErrors", c.checksumErrors}, {"malformed", c.malformed}, {"overBound", c.overBound}};
}

/// A member, or null: what a client reads may come from anywhere.
Json const& at(Json const& o, char const* key) {
  // Static because a reference to it is returned, which must outlive the call. Callers can loop
  // over it too, since a null has no elements.
  static Json const none;
  if (!o.is_object()) return none;
  auto const it = o.find(key);
  return it == o.end() ? none : *it;
}

// One value as a table cell: a dash for null and for an empty string, the cleaned text for other
// strings, and the JSON form for anything else, such as a number.
std::string text(Json const& j, bool keepNewlines = false) {
  if (j.is_string()) return j.get<std::string>().empty() ? "-" : shownText(j.get<std::string>(), keepNewlines);
  return j.is_null() ? "-" : j.dump();
}

// Names that have no entry in capabilityNames, such as "bit 12", are left out of this column; the
// detailed form still shows them.
std::string capabilityCodes(Json const& names) {
  std::string out;
  for (Json const& name : names) {
    for (CapabilityName const& c : capabilityNames) {
      if (name.is_string() && name.get<std::string>() == c.name) out += std::string(out.empty() ? "" : " ") + c.code;
    }
  }
  return out;
}

void doDetail(std::ostringstream& out, Json const& n) {
  auto const line = [&](char const* label, std::string const& value) { out << "  " << label << ": " << value << '\n'; };
  auto const addresses = [&](char const* label, Json const& list) {
    std::string all;
    for (Json const& a : list) all += (all.empty() ? "" : ", ") + text(at(a, "address")) + " (" + text(at(a, "family")) + ")";
    line(label, all.empty() ? "-" : all);
  };
  out << text(at(n, "deviceId")) << " on " << text(at(n, "interface")) << '\n';
  line("Port ID (outgoing port)", text(at(n, "portId")));
  line("Hold time left", text(at(n, "holdTimeLeft")) + " s of " + text(at(n, "holdTime")));
  line("CDP version", text(at(n, "version")));
  line("Source MAC", text(at(n, "sourceMac")));
  std::string caps;
  for (Json const& c : at(n, "capabilities")) caps += (caps.empty() ? "" : " ") + text(c);
  line("Capabilities", caps.empty() ? "-" : caps);
  line("Platform", text(at(n, "platform")));
  std::string software = text(at(n, "software"), true);
  // Each newline becomes five characters, a newline and four spaces. Stepping on by 5 passes the
  // replacement; otherwise the same newline would be found again without end.
  for (std::size_t at = 0; (at = software.find('\n', at)) != std::string::npos; at += 5) software.replace(at, 1, "\n    ");
  line("Software", software);
  line("System name", text(at(n, "systemName")));
  addresses("Addresses", at(n, "addresses"));
  addresses("Management addresses", at(n, "managementAddresses"));
  std::string prefixes;
  for (Json const& p : at(n, "ipPrefixes")) prefixes += (prefixes.empty() ? "" : ", ") + text(p);
  line("IP prefixes", prefixes.empty() ? "-" : prefixes);
  line("VTP domain", text(at(n, "vtpDomain")));
  line("Native VLAN", text(at(n, "nativeVlan")));
  line("Duplex", text(at(n, "duplex")));
  for (char const* key : {"voiceVlanReply", "voiceVlanQuery"}) {
    Json const& v = at(n, key);
    // Index 9 is the first letter after "voiceVlan", R or Q.
    line(key[9] == 'R' ? "Voice VLAN reply" : "Voice VLAN query",
         v.is_null() ? "-" : "VLAN " + text(at(v, "vlan")) + ", data " + text(at(v, "data")));
  }
  line("Power", at(n, "powerMilliwatts").is_null() ? "-" : text(at(n, "powerMilliwatts")) + " mW");
  line("MTU", text(at(n, "mtu")));
  line("Trust bitmap", text(at(n, "trustBitmap")));
  line("Untrusted CoS", text(at(n, "untrustedCos")));
  line("System object id", text(at(n, "systemObjectId")));
  line("Location", text(at(n, "location")));
  std::string unknown;
  for (Json const& u : at(n, "unknownTlvs")) unknown += (unknown.empty() ? "" : ", ") + text(at(u, "type")) + " (" + text(at(u, "length")) + " bytes)";
  line("Other TLVs", unknown.empty() ? "-" : unknown);
  // The type is checked first, because get<bool> throws on a value that is not a boolean.
  if (at(n, "cut").is_boolean() && at(n, "cut").get<bool>()) line("Note", "cut to the bounds kept");
}

}  // namespace

// An interface keeps its row when all its neighbours are gone or its frames were all refused,
// since the rows follow the counters and not the neighbours.
Json neighborsReport(NeighborTable const& table, double now) {
  Json report;
  report["time"] = now;
  report["neighbors"] = Json::array();
  for (auto const& [key, n] : table.neighbors()) report["neighbors"].push_back(neighborOf(*n, now));
  report["interfaces"] = Json::array();
  for (auto const& [intf, c] : table.counters()) {
    Json row = countersOf(c);
    row["name"] = intf.stringValue();
    row["neighbors"] = table.sizeOn(intf);
    report["interfaces"].push_back(row);
  }
  return report;
}

std::string neighborsText(Json const& report, bool detail) {
  std::ostringstream out;
  Json const& list = at(report, "neighbors");
  if (detail) {
    for (Json const& n : list) {
      out << "-------------------------\n";
      doDetail(out, n);
    }
    if (list.empty()) out << "no neighbours\n";
    return out.str();
  }
  out << "Capability Codes:";
  // The last capability closes the legend with an empty line; the others are followed by a comma.
  for (CapabilityName const& c : capabilityNames) out << ' ' << c.code << " - " << c.name << (c.bit == 0x400 ? "\n\n" : ",");
  std::vector<std::vector<std::string>> rows = {
      {"Device ID", "Local Intrfce", "Holdtme", "Capability", "Platform", "Port ID"}};
  for (Json const& n : list) {
    rows.push_back({text(at(n, "deviceId")), text(at(n, "interface")), text(at(n, "holdTimeLeft")),
                    capabilityCodes(at(n, "capabilities")), text(at(n, "platform")), text(at(n, "portId"))});
  }
  out << TableText::table(rows, {});
  out << "\nTotal entries displayed: " << list.size() << '\n';
  return out.str();
}

// The row must have a string under "name"; without one the conversion throws.
void doAddNeighborsToRow(Json& row, NeighborTable const& table) {
  Strand::IntfId const intf(row["name"].get<std::string>());
  Json list = Json::array();
  // Empty ids sort before all others, so the search lands on the interface's first neighbour. The
  // loop relies on the keys being ordered by interface first, and stops at the next interface.
  for (auto it = table.neighbors().lower_bound(NeighborTable::Key{intf, {}, {}});
       it != table.neighbors().end() && it->first.intf == intf; ++it) {
    list.push_back(Json{{"deviceId", shownText(it->second->deviceId)}, {"portId", shownText(it->second->portId)}});
  }
  row["neighbors"] = std::move(list);
  row["neighborCounters"] = countersOf(table.countersOn(intf));
}

void doAddNeighborsToStatus(Json& status, NeighborTable const& table) {
  if (!status.contains("interfaces")) return;
  for (Json& row : status["interfaces"]) doAddNeighborsToRow(row, table);
}

}  // namespace host
