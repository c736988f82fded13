#pragma once
// What one packet access tells its watchers, counted.
#include "strand/Pam.h"

namespace PlatformTest {

class PamWatchCount : public Strand::EthDevPam::Notifiee {
 public:
  explicit PamWatchCount(Orba::Ptr<Strand::EthDevPam> const& pam) {
    notifierIs(pam);
    hasNotificationActiveIs(true);
  }
  void onClosed() override { ++closes; }
  void onDeviceRenewed() override { ++renewals; }
  int closes = 0;
  int renewals = 0;

 private:
  ~PamWatchCount() override = default;
};

}  // namespace PlatformTest
