// dos_locks.cpp - region locks and the check that makes them mandatory.
#include "platform/dos/dos_internal.h"

namespace dos {

using internal::Fail;
using internal::Layer;

Status LockRegion(uint16_t /*handle*/, uint32_t /*offset*/,
                  uint32_t /*length*/) {
  if (const Status s = internal::SeamCall(seams::Call::kLock)) return Fail(s);
  return Fail(1);
}

Status UnlockRegion(uint16_t /*handle*/, uint32_t /*offset*/,
                    uint32_t /*length*/) {
  if (const Status s = internal::SeamCall(seams::Call::kLock)) return Fail(s);
  return Fail(1);
}

Status SetSharingRetry(uint16_t retries, uint16_t delay) {
  Layer().sharing_retries = retries;
  Layer().sharing_delay = delay == 0 ? 1 : delay;
  return 0;
}

}  // namespace dos

namespace dos::internal {

Status CheckRegionAccess(uint16_t /*handle*/, HandleEntry& /*entry*/,
                         uint64_t /*offset*/, uint32_t /*count*/) {
  return 0;
}

void ForgetLocks(HandleEntry& entry) { entry.held_locks.clear(); }

}  // namespace dos::internal
