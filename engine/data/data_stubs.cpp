// Placeholders until these requests are built: each answers 211.
#include "engine/core/engine_call.h"
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"

namespace engine {

// Gives a set of data-file requests one common answer. Each handler hands its pack straight to
// FailPack with ERR_BAD_FUNCTION and returns what FailPack returns, so the code here reads no pack
// field and keeps no state between calls. The operations table at the end does the same for its
// two slots, with one function filling both.
uint16_t RequestCreateData(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestOpenData(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestCloseData(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestStatFile(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestReadDataHeader(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestFlushDataHeader(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestCopyDataHeader(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestZapData(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestGetDescriptor(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestGetRecord(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestAddRecord(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestUpdateRecord(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestDeleteRecord(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestUndeleteRecord(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }
uint16_t RequestPackRecords(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }

namespace {
// Returns the bare status, since there is no pack at this level to hand to FailPack.
Status NotBuilt(uint16_t) { return ERR_BAD_FUNCTION; }
}  // namespace
// Both slots hold a real function, so a call through the table gets an error status and not a null
// pointer.
const FileKindOps kDataFileOps = {NotBuilt, NotBuilt};

}  // namespace engine
