// Placeholders until these requests are built: each answers 211.
#include "engine/core/engine_call.h"
#include "engine/core/request_handlers.h"

namespace engine {

// The code differs from ERR_LOCK_VIOLATION, so a caller that retries only while a lock is held
// stops at once instead of looping.
uint16_t RequestLock(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestUnlock(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestLockIndex(void* pack) {
  return FailPack(pack, ERR_BAD_FUNCTION);
}
uint16_t RequestUnlockIndex(void* pack) {
  return FailPack(pack, ERR_BAD_FUNCTION);
}
uint16_t RequestLockData(void* pack) {
  return FailPack(pack, ERR_BAD_FUNCTION);
}
uint16_t RequestUnlockData(void* pack) {
  return FailPack(pack, ERR_BAD_FUNCTION);
}
// The result is a failure, not an answer of local or remote.
uint16_t RequestDriveRemote(void* pack) {
  return FailPack(pack, ERR_BAD_FUNCTION);
}
uint16_t RequestFileRemote(void* pack) {
  return FailPack(pack, ERR_BAD_FUNCTION);
}
// Stores no retry setting: the pack goes straight to FailPack, unread here.
uint16_t RequestSetRetries(void* pack) {
  return FailPack(pack, ERR_BAD_FUNCTION);
}

}  // namespace engine
