/*
 * Defines the framework types of `IntfStatus` and its directories, each with `Orba::Entity` as
 * parent because the `StatusDir` template between them declares no type of its own.
 */
#include "interface/StatusDirs.h"

namespace Interface {

ORBA_TYPE_DEF(IntfStatus, "Interface::IntfStatus", Orba::Entity)
ORBA_TYPE_DEF(AllIntfStatusDir, "Interface::AllIntfStatusDir", Orba::Entity)
ORBA_TYPE_DEF(AllIntfStatusLocalDir, "Interface::AllIntfStatusLocalDir", Orba::Entity)
ORBA_TYPE_DEF(DeviceIntfStatusDir, "Interface::DeviceIntfStatusDir", Orba::Entity)
ORBA_TYPE_DEF(AllEthPhyIntfStatusDir, "Interface::AllEthPhyIntfStatusDir", Orba::Entity)
ORBA_TYPE_DEF(EthLagIntfStatusDir, "Interface::EthLagIntfStatusDir", Orba::Entity)

}  // namespace Interface
