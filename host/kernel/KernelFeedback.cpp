/*
 * Prints a line for an interface when its sending status changes. For each dirty name doReport()
 * compares the text from statusOf() with the one kept in lines_, and an unchanged status prints
 * nothing. idle_ holds those names in lines_ that are not sending, and indexes_ the kernel index
 * each was last reported with; the three must be updated together.
 */
#include "host/kernel/KernelFeedback.h"

#include <net/if.h>

#include "host/kernel/InterfaceName.h"

namespace host {

namespace {

/// Why a link is down, as `ip link` would say it.
std::string downText(KernelLink const& l) { return (l.flags & IFF_UP) ? "no carrier" : "administratively down"; }

}  // namespace

std::string KernelFeedback::statusOf(std::string const& name) const {
  KernelLink const* l = model_.link(name);
  // Empty means there is nothing to report on; doReport() takes it as the end of an interface it
  // had reported.
  if (!l || !chooser_.chosen(*l)) return {};
  if (l->isLag()) {
    std::string up;
    std::string down;
    for (int index : model_.members(l->index)) {
      KernelLink const* m = model_.link(index);
      if (!announceableName(m->name)) continue;
      std::string& list = m->linkUp() ? up : down;
      list += (list.empty() ? "" : ", ") + escapedName(m->name);
    }
    if (up.empty() && down.empty()) return "not sending: port-channel without members";
    if (up.empty()) return "not sending: link down on every member (" + down + ")";
    // With eth0 up and eth1 down: "sending on members eth0; link down on eth1".
    return "sending on members " + up + (down.empty() ? "" : "; link down on " + down);
  }
  KernelLink const* master = model_.link(l->master);
  if (master && master->isLag()) {
    if (!chooser_.chosen(*master)) {
      return "not sending: forwarding model 2 as a member of " + escapedName(master->name) + ", which is not chosen";
    }
    if (!l->linkUp()) return "not sending: " + downText(*l) + " (member of " + escapedName(master->name) + ")";
    return "sending for port-channel " + escapedName(master->name);
  }
  return l->linkUp() ? "sending" : "not sending: " + downText(*l);
}

char const* KernelFeedback::leftOut(KernelLink const& l) const {
  if (char const* why = chooser_.leftOut(l)) return why;
  KernelLink const* master = model_.link(l.master);
  bool const inChosenLag = master && master->isLag() && chooser_.chosen(*master);
  // The patterns need not take a member of a chosen port-channel, so the chooser may have no
  // reason for it. Its name can still keep it out of the member list in statusOf(), and that
  // deserves a warning too.
  return inChosenLag && !announceableName(l.name) ? InterfaceChooser::refusal(l) : nullptr;
}

std::pair<std::string, std::string> KernelFeedback::firstIdle() const {
  if (idle_.empty()) return {};
  // at() finds an entry because doReport() adds to idle_ only names it also stores in lines_.
  std::string why = lines_.at(*idle_.begin());
  if (why.starts_with("not sending: ")) why.erase(0, 13);
  return {*idle_.begin(), why};
}

void KernelFeedback::doReport(KernelDirty const& dirty) {
  std::string text;  // written at once: the stream may be unbuffered
  for (std::string const& name : dirty.names) {
    KernelLink const* l = model_.link(name);
    // The name enters warned_ only when there is a reason, and stays there, so each name is warned
    // about once.
    if (char const* why = l ? leftOut(*l) : nullptr; why && warned_.insert(name).second) {
      text += "cdpd: warning: " + escapedName(name) + " is left out: " + why + '\n';
    }
    std::string status = statusOf(name);
    auto const it = lines_.find(name);
    if (status.empty()) {
      if (it == lines_.end()) continue;
      lines_.erase(it);
      idle_.erase(name);
      KernelLink const* now = model_.link(indexes_[name]);  // its device under another name
      // A vanished name is looked up by its old index: if eth0 had index 3 and link 3 is now lan0,
      // it was renamed. This must come before indexes_ forgets the name.
      std::string const why = l ? "no longer chosen"
                              : now && now->name != name ? "renamed to " + escapedName(now->name) : "device removed";
      text += "cdpd: " + escapedName(name) + ": not sending: " + why + '\n';
      indexes_.erase(name);
      continue;
    }
    if (it != lines_.end() && it->second == status) continue;
    text += "cdpd: " + escapedName(name) + ": " + status + '\n';
    // "not sending" does not start with "sending", so the prefix separates the two, port-channel
    // texts included.
    if (status.starts_with("sending")) idle_.erase(name);
    else idle_.insert(name);
    lines_[name] = std::move(status);
    // The link exists here, since statusOf() returns an empty text for a name the model lacks.
    indexes_[name] = model_.link(name)->index;
  }
  out_ << text << std::flush;
}

}  // namespace host
