// key_request.cpp - request 47: the key of a record the caller holds.
//
// The record is only transformed, never read from or looked up in the data
// file, and the index's position is not touched.
#include "engine/core/engine_call.h"
#include "engine/core/request_handlers.h"
#include "engine/index/index_state.h"
#include "engine/index/keys.h"

namespace engine {

uint16_t RequestBuildKey(void* pack) {
  AccessPack* p = static_cast<AccessPack*>(pack);
  if (p->keybuffer == nullptr) return FailPack(pack, ERR_NO_KEY_BUFFER);
  if (p->recbuffer == nullptr) return FailPack(pack, ERR_NO_RECORD_BUFFER);
  IndexState* state = nullptr;
  Status status = LookupIndex(p->handle, &state);
  if (status != kOk) return FailPack(pack, status);
  BuildKey(state->header, static_cast<const uint8_t*>(p->recbuffer),
           static_cast<uint8_t*>(p->keybuffer));
  return 0;
}

}  // namespace engine
