// Placeholders until these requests are built: each answers 211.
#include "engine/core/engine_call.h"
#include "engine/core/request_handlers.h"
#include "engine/index/index_state.h"

namespace engine {

// These handlers hand the pack straight to FailPack and touch no index state, so a request leaves
// open files as they were.
uint16_t RequestCreateIndex(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestOpenIndex(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestCloseIndex(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestReadIndexHeader(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestFlushIndexHeader(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestCopyIndexHeader(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestZapIndex(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestBuildKey(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }

namespace {
// Ignores its argument, so the answer is the same for any value.
Status NotBuilt(uint16_t) { return ERR_BAD_FUNCTION; }
}  // namespace
// Both entries hold a real function, so a call through either gets an error status instead of
// jumping through a null pointer.
const FileKindOps kIndexFileOps = {NotBuilt, NotBuilt};

}  // namespace engine
