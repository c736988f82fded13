/*
 * Builds the table of state parts on first use and answers lookups in it by path and field. Small
 * helpers make shapes and fields, makeParts puts them together, and parts() keeps the result for
 * the rest of the program. Pointers and references from partOf, part, field and entryOf point into
 * that table or into static shapes, so callers may hold on to them.
 */
#include "host/schema/StateSchema.h"

#include <stdexcept>

#include "config/StatePaths.h"

namespace host::schema {

namespace {

Shape scalar(Kind kind) { return Shape{kind, {}, nullptr, {}, {}}; }
Shape code(std::span<CodeName const> codes) { return Shape{Kind::code, {}, nullptr, codes, {}}; }
Shape object(std::string what, std::vector<Field> fields) { return Shape{Kind::object, std::move(fields), nullptr, {}, std::move(what)}; }
// Keeps the address of `entry`, not a copy, so the entry shape must outlive every copy of the
// map's shape. The shapes passed here are function-local statics for that reason.
Shape interfaceMap(Shape const& entry) { return Shape{Kind::interfaceMap, {}, &entry, {}, {}}; }

Field withDefault(std::string name, Shape shape, Json orElse) { return Field{std::move(name), std::move(shape), std::move(orElse)}; }
// With no default, an absent field is left out of the canonical form instead of being filled in.
Field optional(std::string name, Shape shape) { return Field{std::move(name), std::move(shape), std::nullopt}; }
/// An interface map that is empty when absent.
Field keyed(std::string name, Shape const& entry) { return withDefault(std::move(name), interfaceMap(entry), Json::object()); }

constexpr char zeroMac[] = "00:00:00:00:00:00";

Shape const& card() {
  static Shape const s = object("a card", {withDefault("softwareRev", scalar(Kind::text), "")});
  return s;
}
Shape const& ip() {
  static Shape const s = scalar(Kind::ip);
  return s;
}
Shape const& device() {
  static Shape const s = object("an interface status", {withDefault("deviceName", scalar(Kind::text), "")});
  return s;
}
Shape const& phy() {
  static Shape const s =
      object("an Ethernet interface status",
             {withDefault("addr", scalar(Kind::mac), zeroMac),
              withDefault("linkStatus", code(linkStatusNames), Interface::linkUnknown),
              withDefault("forwardingModel", code(forwardingModelNames), Interface::forwardingModelInvalid)});
  return s;
}
Shape const& lag() {
  static Shape const s =
      object("a port-channel status",
             {withDefault("forwardingModel", code(forwardingModelNames), Interface::forwardingModelInvalid),
              withDefault("member", scalar(Kind::interfaceNames), Json::array())});
  return s;
}
Shape const& flag() {
  static Shape const s = scalar(Kind::flag);
  return s;
}

/// A part that is an object: its keyed fields are its interface maps.
Part objectPart(StatePaths::StatePath const& p, std::vector<Field> fields) {
  // The shape gets no `what`, so messages name the part by its quoted path. Its starting value is
  // a bare {}; the field defaults are filled in when the checker runs over it.
  Part out{p.path, object({}, std::move(fields)), Json::object(), {}};
  for (Field const& f : out.shape.fields) {
    // Only direct fields count. The part at entityMib has a slot map deeper down but no interface
    // map, so its list stays empty and it is checked whole.
    if (f.shape.kind == Kind::interfaceMap) out.keyedFields.push_back(f.name);
  }
  return out;
}

std::vector<Part> makeParts() {
  namespace paths = StatePaths;
  // Static because the slot map below stores its address. The chassis shape can be a plain local,
  // since its field takes a copy.
  static Shape const cardSlot = object("card slot", {optional("card", card())});
  Shape chassis = object({}, {withDefault("cardSlot", Shape{Kind::slotMap, {}, &cardSlot, {}, {}}, Json::object())});
  std::vector<Part> all;
  all.push_back(objectPart(paths::bridgingConfig, {withDefault("bridgeMacAddr", scalar(Kind::mac), zeroMac)}));
  all.push_back(objectPart(paths::netStatus, {withDefault("hostname", scalar(Kind::text), ""),
                                              withDefault("domainName", scalar(Kind::text), "")}));
  all.push_back(objectPart(paths::entityMib, {optional("fixedSystem", card()), optional("chassis", chassis)}));
  // The one part that is not an object: a bare number, 1 when absent.
  all.push_back(Part{"slotId", scalar(Kind::slotNumber), 1, {}});
  all.push_back(objectPart(paths::ipStatus, {keyed(ipIntfStatus, ip())}));
  all.push_back(objectPart(paths::allIntfStatus, {keyed(intfStatus, device())}));
  all.push_back(objectPart(paths::localIntfStatus, {keyed(intfStatus, device())}));
  all.push_back(objectPart(paths::ethPhyIntfStatus, {keyed(intfStatus, phy())}));
  all.push_back(objectPart(paths::ethLagIntfStatus, {keyed(intfStatus, lag())}));
  all.push_back(objectPart(paths::cdpConfig, {keyed(intfNames, flag()), keyed(lagNames, flag())}));
  return all;
}

}  // namespace

Field const* Part::field(std::string_view name) const {
  for (Field const& f : shape.fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

bool Part::isKeyed(std::string_view name) const {
  for (std::string const& f : keyedFields) {
    if (f == name) return true;
  }
  return false;
}

std::vector<Part> const& parts() {
  // Built once and never changed afterwards; a change to the vector could leave earlier pointers
  // into it dangling.
  static std::vector<Part> const all = makeParts();
  return all;
}

Part const* partOf(std::string_view path) {
  for (Part const& p : parts()) {
    if (p.path == path) return &p;
  }
  return nullptr;
}

Part const& part(std::string_view path) {
  Part const* p = partOf(path);
  // An unknown path here is a mistake in the calling code, not in the input, hence logic_error.
  // Paths from input are looked up with partOf or checked first.
  if (!p) throw std::logic_error("no state part " + std::string(path));
  return *p;
}

// Values are matched to fields by position and are not checked, so they must be canonical already.
// One value for the Ethernet shape sets `addr`, while `linkStatus` and `forwardingModel` take
// their defaults. A field with neither value nor default is left out, and values beyond the last
// field are ignored.
Json entry(Shape const& shape, std::span<Json> values) {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  auto value = values.begin();
  for (Field const& f : shape.fields) {
    if (value != values.end()) members.appendNew(f.name, std::move(*value++));
    else if (f.orElse) members.appendNew(f.name, Json(*f.orElse));
  }
  return out;
}

Shape const& entryOf(std::string_view path, std::string_view field) {
  Field const* f = part(path).field(field);
  // A field that exists but is not a map has no entry shape, and is refused like an unknown one.
  if (!f || !f->shape.entry) throw std::logic_error("no keyed member " + std::string(field) + " in " + std::string(path));
  return *f->shape.entry;
}

}  // namespace host::schema
