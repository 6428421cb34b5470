// Placeholders until these requests are built: each answers 211.
#include "engine/core/engine_call.h"
#include "engine/core/request_handlers.h"

namespace engine {

// The handlers share one body: it fails the pack with ERR_BAD_FUNCTION without looking at the
// handle or the key buffer. They define the same functions as tree_requests.cpp, so a program can
// link only one of the two files.
uint16_t RequestFirstKey(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestEqualKey(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestNextKey(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestPrevKey(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestLastKey(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestStoreKey(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestDeleteKey(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestCurrentKey(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }

}  // namespace engine
