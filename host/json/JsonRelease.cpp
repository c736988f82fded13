#include "host/json/JsonRelease.h"

namespace host {

namespace {

/// An empty container frees without listing anything.
void doEmpty(Json& v) noexcept {
  if (v.is_array()) {
    auto& elements = v.get_ref<Json::array_t&>();
    for (Json& e : elements) doEmpty(e);
    elements.clear();
  } else if (v.is_object()) {
    auto& members = v.get_ref<Json::object_t&>();
    for (auto& member : members) doEmpty(member.second);
    members.clear();
  }
}

}  // namespace

void doRelease(Json& v) noexcept {
  doEmpty(v);
  v = nullptr;
}

}  // namespace host
