/*
 * Ends an object's life at zero references, retiring it while its overrides can still run, and
 * defines the root of the type chain.
 */
#include "orba/PtrInterface.h"

#include "orba/Type.h"

namespace Orba {

PtrInterface::~PtrInterface() = default;

void PtrInterface::zeroReferencesIs(bool zero) {
  if (!zero || isNondestructing_) return;
  isBeingDestroyedIs(true);
  delete this;
}

Type const& PtrInterface::fwkTypeStatic() {
  static Type const type("Orba::PtrInterface", nullptr);
  return type;
}

Type const& PtrInterface::fwkType() const { return fwkTypeStatic(); }

}  // namespace Orba
