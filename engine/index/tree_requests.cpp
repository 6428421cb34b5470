// tree_requests.cpp - requests 40 to 46 and 48: the key calls on one index,
// and 40 to 44 as the steps of requests 60 to 64 (tree_requests.h).
//
// Every call refuses a null keybuffer (237) before it maps the handle (222,
// 228). The walking calls give back the record number and, except 41, the
// key found; a failed call writes neither. The store and delete calls mark
// the header changed whatever their outcome.
#include "engine/index/tree_requests.h"

#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/core/request_handlers.h"
#include "engine/index/btree.h"
#include "engine/index/index_format.h"
#include "engine/index/index_state.h"
#include "engine/index/node_io.h"

namespace engine {

namespace {

AccessPack* AsAccessPack(void* raw) { return static_cast<AccessPack*>(raw); }

// The index of the pack, after the keybuffer check.
Status MapPack(const AccessPack* pack, IndexState** index) {
  if (pack->keybuffer == nullptr) return ERR_NO_KEY_BUFFER;
  return LookupIndex(pack->handle, index);
}

// Hands the current entry to the caller: its record number, and its key when
// with_key.
uint16_t Answer(AccessPack* pack, const IndexState& index, bool with_key) {
  pack->recno = index.current_recno;
  if (with_key) {
    ix::CopyKey(pack->keybuffer, index.current_key,
                ix::KeyLength(index.header));
  }
  return kOk;
}

using Walk = Status (*)(IndexState&);

uint16_t WalkRequest(void* raw, Walk walk, IndexState** mapped) {
  AccessPack* pack = AsAccessPack(raw);
  IndexState* index = nullptr;
  const Status status = MapPack(pack, &index);
  if (status != kOk) return FailPack(pack, status);
  const Status walked = walk(*index);
  if (walked != kOk) return FailPack(pack, walked);
  *mapped = index;
  return Answer(pack, *index, true);
}

}  // namespace

uint16_t FirstKeyStep(void* pack, IndexState** index) {
  return WalkRequest(pack, TreeFirst, index);
}
uint16_t NextKeyStep(void* pack, IndexState** index) {
  return WalkRequest(pack, TreeNext, index);
}
uint16_t PrevKeyStep(void* pack, IndexState** index) {
  return WalkRequest(pack, TreePrev, index);
}
uint16_t LastKeyStep(void* pack, IndexState** index) {
  return WalkRequest(pack, TreeLast, index);
}

uint16_t EqualKeyStep(void* raw, IndexState** mapped) {
  AccessPack* pack = AsAccessPack(raw);
  IndexState* index = nullptr;
  Status status = MapPack(pack, &index);
  if (status == kOk) {
    status = TreeFind(*index, static_cast<const uint8_t*>(pack->keybuffer));
  }
  if (status != kOk) return FailPack(pack, status);
  *mapped = index;
  return Answer(pack, *index, false);
}

uint16_t RequestFirstKey(void* pack) {
  IndexState* index = nullptr;
  return FirstKeyStep(pack, &index);
}
uint16_t RequestNextKey(void* pack) {
  IndexState* index = nullptr;
  return NextKeyStep(pack, &index);
}
uint16_t RequestPrevKey(void* pack) {
  IndexState* index = nullptr;
  return PrevKeyStep(pack, &index);
}
uint16_t RequestLastKey(void* pack) {
  IndexState* index = nullptr;
  return LastKeyStep(pack, &index);
}
uint16_t RequestEqualKey(void* pack) {
  IndexState* index = nullptr;
  return EqualKeyStep(pack, &index);
}

uint16_t RequestStoreKey(void* raw) {
  AccessPack* pack = AsAccessPack(raw);
  IndexState* index = nullptr;
  Status status = MapPack(pack, &index);
  if (status == kOk) {
    status = TreeInsert(*index, static_cast<const uint8_t*>(pack->keybuffer),
                        pack->recno);
  }
  return status == kOk ? kOk : FailPack(pack, status);
}

uint16_t RequestDeleteKey(void* raw) {
  AccessPack* pack = AsAccessPack(raw);
  IndexState* index = nullptr;
  Status status = MapPack(pack, &index);
  if (status == kOk) {
    status = TreeDelete(*index, static_cast<const uint8_t*>(pack->keybuffer));
  }
  return status == kOk ? kOk : FailPack(pack, status);
}

uint16_t RequestCurrentKey(void* raw) {
  AccessPack* pack = AsAccessPack(raw);
  IndexState* index = nullptr;
  Status status = MapPack(pack, &index);
  if (status == kOk) status = CheckTreeGeometry(index->header);
  if (status != kOk) return FailPack(pack, status);
  return Answer(pack, *index, true);
}

}  // namespace engine
