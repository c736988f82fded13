#pragma once
// The interface status directories the agent reads or keeps.
#include "interface/EthIntfStatus.h"
#include "interface/StatusDir.h"

namespace Interface {

/// An interface of any kind with the kernel device that carries it ("" when none).
class IntfStatus : public Orba::Entity {
 public:
  IntfStatus(Strand::IntfId intfId, Orba::String8 deviceName)
      : Entity(intfId.stringValue()), intfId_(intfId), deviceName_(std::move(deviceName)) {}
  Strand::IntfId intfId() const noexcept { return intfId_; }
  Orba::String8 const& deviceName() const noexcept { return deviceName_; }
  ORBA_TYPE_DECL

 private:
  Strand::IntfId const intfId_;
  Orba::String8 const deviceName_;
};

/// "interface/status/all": every interface of the switch.
class AllIntfStatusDir : public StatusDir<AllIntfStatusDir, IntfStatus> {
 public:
  using StatusDir::StatusDir;
  ORBA_TYPE_DECL
};

/// "interface/status/local": this cell's interfaces; a device named here wins.
class AllIntfStatusLocalDir : public StatusDir<AllIntfStatusLocalDir, IntfStatus> {
 public:
  using StatusDir::StatusDir;
  ORBA_TYPE_DECL
};

/// The kernel device of each interface, kept by the interface status manager.
using DeviceIntfStatus = IntfStatus;
class DeviceIntfStatusDir : public StatusDir<DeviceIntfStatusDir, IntfStatus> {
 public:
  using StatusDir::StatusDir;
  ORBA_TYPE_DECL
};

/// "interface/status/eth/phy/all".
class AllEthPhyIntfStatusDir : public StatusDir<AllEthPhyIntfStatusDir, EthPhyIntfStatus> {
 public:
  using StatusDir::StatusDir;
  ORBA_TYPE_DECL
};

/// "interface/status/eth/lag".
class EthLagIntfStatusDir : public StatusDir<EthLagIntfStatusDir, EthLagIntfStatus> {
 public:
  using StatusDir::StatusDir;
  ORBA_TYPE_DECL
};


}  // namespace Interface
