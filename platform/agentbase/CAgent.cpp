/*
 * Names the entity manager attribute and leaves other attribute ids to the Entity base.
 */
#include "agentbase/CAgent.h"

namespace AgentBase {

ORBA_TYPE_DEF(CAgent, "AgentBase::CAgent", Orba::Entity)

Orba::String8 CAgent::attributeString(Orba::AttributeId id) const {
  if (id == entityManagerAttrId) return "entityManager";
  return Entity::attributeString(id);
}

}  // namespace AgentBase
