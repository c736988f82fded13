#pragma once
// The agent base class the framework drives.
#include "cairn/Cairn.h"

namespace AgentBase {

/// Built with the agent's name and the entity manager it mounts from. The framework calls
/// `doInit()` once, then `doMountsComplete` once the agent's mount group has completed.
class CAgent : public Cairn::Mounter, public Orba::Entity {
 public:
  explicit CAgent(Orba::Name name) : Entity(std::move(name)) {}

  Orba::Ptr<Cairn::EntityManager> const& entityManager() const noexcept { return entityManager_; }
  void entityManagerIs(Orba::Ptr<Cairn::EntityManager> const& em) { entityManager_ = em; }

  virtual void doInit() {}
  void doMountsComplete(Cairn::MountStatus, Orba::Ptr<Cairn::EntityManager> const&) override {}

  Orba::String8 attributeString(Orba::AttributeId id) const override;
  static constexpr Orba::AttributeId entityManagerAttrId = Entity::lastAttrId + 1;
  static constexpr Orba::AttributeId lastAttrId = entityManagerAttrId;
  ORBA_TYPE_DECL

 protected:
  ~CAgent() override = default;

 private:
  Orba::Ptr<Cairn::EntityManager> entityManager_;
};

/// What a plug-in exports: `extern "C"`-free C++ factory taking the agent's name.
using AgentFactory = Orba::Ptr<CAgent> (*)(Orba::Name);

}  // namespace AgentBase
