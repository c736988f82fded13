#pragma once
// Base of every reference-counted object of the framework.
#include <cstddef>

#include "base/SmallPool.h"
#include "base/Types.h"

namespace Orba {

class Type;

/// An object counted by `Ptr`. Nobody calls the count by hand; when it reaches zero the
/// object is marked as being destroyed (its reactors deliver nothing any more) and deleted.
class PtrInterface {
 public:
  PtrInterface() = default;
  PtrInterface(PtrInterface const&) = delete;
  PtrInterface& operator=(PtrInterface const&) = delete;
  // Every object is deleted through the virtual destructor, which gives the size back.
  static void* operator new(std::size_t size) { return smallAlloc(size); }
  static void operator delete(void* p, std::size_t size) noexcept { smallFree(p, size); }

  void newRef() const noexcept { ++references_; }
  void delRef() const noexcept {
    if (--references_ == 0) const_cast<PtrInterface*>(this)->zeroReferencesIs(true);
  }
  long references() const noexcept { return references_; }

  /// Turns callbacks to this object and all it owns on or off.
  virtual void hasNotificationActiveIs(bool active) { hasNotificationActive_ = active; }
  bool hasNotificationActive() const noexcept { return hasNotificationActive_; }

  /// Audit: while set, reaching zero references does not delete the object.
  virtual void isNondestructingIs(bool v) { isNondestructing_ = v; }
  bool isNondestructing() const noexcept { return isNondestructing_; }
  /// Called with true when the last reference goes; deletes the object unless nondestructing.
  virtual void zeroReferencesIs(bool zero);

  /// Retire hook, run before destruction: an override retires its reactors, then calls this.
  virtual void isBeingDestroyedIs(bool v) { isBeingDestroyed_ = v; }
  bool isBeingDestroyed() const noexcept { return isBeingDestroyed_; }

  virtual Type const& fwkType() const;
  static Type const& fwkTypeStatic();

 protected:
  virtual ~PtrInterface();

 private:
  mutable S32 references_ = 0;  // beside the flags: one word with them
  bool hasNotificationActive_ = false;
  bool isNondestructing_ = false;
  bool isBeingDestroyed_ = false;
};

}  // namespace Orba
