// Placeholders until these requests are built: each answers 211.
#include "engine/core/engine_call.h"
#include "engine/core/request_handlers.h"

namespace engine {

// Every handler here passes its pack on to FailPack unread, so no file or record is touched. When
// one gets a real body elsewhere, its line must go, as two definitions of one function clash at
// link time.
uint16_t RequestGetFirst(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestGetEqual(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestGetNext(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestGetPrev(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestGetLast(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestInsert(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestUpdate(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestReindex(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }

}  // namespace engine
