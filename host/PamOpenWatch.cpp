/*
 * Hands the inner backend a relay in place of each listener, so that results are counted on their
 * way back to the listener.
 */
#include "host/PamOpenWatch.h"

#include <cerrno>
#include <cstring>

namespace host {

void PamOpenWatch::doOpen(Listener* listener, Strand::IntfId intfId, Orba::String8 const& deviceName,
                          Strand::PamSettings const& settings) {
  // A listener that opens several interfaces keeps one relay; map nodes never move, so the pointer
  // given out stays good.
  Relay& relay = relays_.try_emplace(listener, *this, *listener).first->second;
  inner_.doOpen(&relay, intfId, deviceName, settings);
}

void PamOpenWatch::doCancel(Listener* listener, Strand::IntfId intfId) {
  auto const found = relays_.find(listener);
  // The inner backend knows the relay, not the listener; a listener that never opened is ignored.
  if (found != relays_.end()) inner_.doCancel(&found->second, intfId);
}

void PamOpenWatch::Relay::pamOpened(Orba::Ptr<Strand::EthDevPam> const& pam) {
  ++watch_.opened_;
  listener_.pamOpened(pam);
}

void PamOpenWatch::Relay::pamOpenFailed(Strand::IntfId intfId, Orba::String8 const& reason) {
  // The kernel's word for a missing capability does not name it.
  Orba::String8 const said = reason.ends_with(std::strerror(EPERM)) ? reason + " (sending needs CAP_NET_RAW)" : reason;
  // Only the first failure finds the count at zero.
  if (watch_.failed_++ == 0) watch_.firstFailure_ = intfId.stringValue() + ": " + said;
  listener_.pamOpenFailed(intfId, said);
}

}  // namespace host
