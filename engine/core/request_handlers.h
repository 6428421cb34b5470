// request_handlers.h - one handler per request, as the dispatcher's table
// holds them.
//
// A handler takes the caller's pack, does the request, writes a failure
// status into the pack's stat and returns the request's result: 0, the
// status, or for chained requests the position of the failing pack. The
// dispatcher has already checked the code and the started state and cleared
// stat. Each subsystem defines the handlers of its own requests.
#ifndef ENGINE_CORE_REQUEST_HANDLERS_H
#define ENGINE_CORE_REQUEST_HANDLERS_H

#include <cstdint>

namespace engine {

using RequestHandler = uint16_t (*)(void* pack);

// Frame (engine/core).
uint16_t RequestInit(void* pack);
uint16_t RequestExit(void* pack);
uint16_t RequestAtExit(void* pack);
uint16_t RequestMemory(void* pack);
uint16_t RequestBreak(void* pack);
uint16_t RequestBackupFile(void* pack);
uint16_t RequestStatHandle(void* pack);
uint16_t RequestExtError(void* pack);
uint16_t RequestSetOptions(void* pack);
uint16_t RequestFileDelete(void* pack);
uint16_t RequestFileRename(void* pack);
uint16_t RequestFileCreate(void* pack);
uint16_t RequestFileOpen(void* pack);
uint16_t RequestFileSeek(void* pack);
uint16_t RequestFileRead(void* pack);
uint16_t RequestFileWrite(void* pack);
uint16_t RequestFileClose(void* pack);
uint16_t RequestFileAccess(void* pack);
uint16_t RequestFileExpand(void* pack);
uint16_t RequestFileMakeDir(void* pack);

// Network (engine/core).
uint16_t RequestDriveRemote(void* pack);
uint16_t RequestFileRemote(void* pack);
uint16_t RequestSetRetries(void* pack);

// Data files (engine/data).
uint16_t RequestCreateData(void* pack);
uint16_t RequestOpenData(void* pack);
uint16_t RequestCloseData(void* pack);
uint16_t RequestReadDataHeader(void* pack);
uint16_t RequestFlushDataHeader(void* pack);
uint16_t RequestCopyDataHeader(void* pack);
uint16_t RequestZapData(void* pack);
uint16_t RequestGetDescriptor(void* pack);
uint16_t RequestGetRecord(void* pack);
uint16_t RequestAddRecord(void* pack);
uint16_t RequestUpdateRecord(void* pack);
uint16_t RequestDeleteRecord(void* pack);
uint16_t RequestUndeleteRecord(void* pack);
uint16_t RequestPackRecords(void* pack);

// Index files (engine/index).
uint16_t RequestCreateIndex(void* pack);
uint16_t RequestOpenIndex(void* pack);
uint16_t RequestCloseIndex(void* pack);
uint16_t RequestReadIndexHeader(void* pack);
uint16_t RequestFlushIndexHeader(void* pack);
uint16_t RequestCopyIndexHeader(void* pack);
uint16_t RequestZapIndex(void* pack);
uint16_t RequestFirstKey(void* pack);
uint16_t RequestEqualKey(void* pack);
uint16_t RequestNextKey(void* pack);
uint16_t RequestPrevKey(void* pack);
uint16_t RequestLastKey(void* pack);
uint16_t RequestStoreKey(void* pack);
uint16_t RequestDeleteKey(void* pack);
uint16_t RequestBuildKey(void* pack);
uint16_t RequestCurrentKey(void* pack);
uint16_t RequestGetFirst(void* pack);
uint16_t RequestGetEqual(void* pack);
uint16_t RequestGetNext(void* pack);
uint16_t RequestGetPrev(void* pack);
uint16_t RequestGetLast(void* pack);
uint16_t RequestInsert(void* pack);
uint16_t RequestUpdate(void* pack);
uint16_t RequestReindex(void* pack);

// Requests that reach both kinds of file (engine/index, the layer that sees
// both).
uint16_t RequestStatFile(void* pack);  // requests 13 and 23
uint16_t RequestLock(void* pack);
uint16_t RequestUnlock(void* pack);
uint16_t RequestLockIndex(void* pack);
uint16_t RequestUnlockIndex(void* pack);
uint16_t RequestLockData(void* pack);
uint16_t RequestUnlockData(void* pack);

// Writes status into the pack's stat and returns it: the common last step of
// a failing handler.
uint16_t FailPack(void* pack, uint16_t status);

}  // namespace engine

#endif  // ENGINE_CORE_REQUEST_HANDLERS_H
