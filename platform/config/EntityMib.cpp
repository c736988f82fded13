/*
 * Defines the entity MIB types and holds the slot id, one value for the whole process that starts
 * at 1.
 */
#include "config/EntityMib.h"

namespace EntityMib {

ORBA_TYPE_DEF(Card, "EntityMib::Card", Orba::Entity)
ORBA_TYPE_DEF(CardSlot, "EntityMib::CardSlot", Orba::Entity)
ORBA_TYPE_DEF(Chassis, "EntityMib::Chassis", Orba::Entity)
ORBA_TYPE_DEF(Status, "EntityMib::Status", Orba::Entity)

}  // namespace EntityMib

namespace Fru {
namespace {
U32 theSlotId = 1;
}
U32 slotId() noexcept { return theSlotId; }
void slotIdIs(U32 id) noexcept { theSlotId = id; }
}  // namespace Fru
