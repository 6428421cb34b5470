// tree_requests.h - the key calls of requests 40 to 44 as steps of the
// combined requests 60 to 64, which read a record after them.
//
// A step is its request whole (the checks, the key operation, the answer,
// the pack's stat on failure) and on success also hands back the index it
// ran on, so that the record read after it maps no handle again.
#ifndef ENGINE_INDEX_TREE_REQUESTS_H
#define ENGINE_INDEX_TREE_REQUESTS_H

#include <cstdint>

#include "engine/index/index_state.h"

namespace engine {

using KeyStep = uint16_t (*)(void* pack, IndexState** index);

uint16_t FirstKeyStep(void* pack, IndexState** index);  // 40
uint16_t EqualKeyStep(void* pack, IndexState** index);  // 41
uint16_t NextKeyStep(void* pack, IndexState** index);   // 42
uint16_t PrevKeyStep(void* pack, IndexState** index);   // 43
uint16_t LastKeyStep(void* pack, IndexState** index);   // 44

}  // namespace engine

#endif  // ENGINE_INDEX_TREE_REQUESTS_H
