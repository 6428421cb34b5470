// dispatcher.cpp - EngineCall and the table of 111 request handlers.
//
// EngineCall reads func, refuses codes above 110 (211) and, before start-up,
// every code but 0 and 3 (233); it then clears stat, runs the handler of the
// code and, when the hook switch is on, the after-call hook.
#include <array>
#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/core/request_handlers.h"

namespace engine {
namespace {

// Reads func alone: a caller has just stored it, and a load that also spans
// stat (stored apart, by the last request) would wait for both stores to
// reach the cache instead of taking func from the store.
uint16_t ReadFunc(const void* pack) {
  uint16_t func;
  std::memcpy(&func,
              static_cast<const char*>(pack) + offsetof(PackHeader, func),
              sizeof func);
  return func;
}

void WriteStat(void* pack, uint16_t status) {
  std::memcpy(static_cast<char*>(pack) + offsetof(PackHeader, stat), &status,
              sizeof status);
}

uint16_t RequestUnused(void* pack) { return FailPack(pack, ERR_BAD_FUNCTION); }

constexpr std::array<RequestHandler, OP_COUNT> MakeTable() {
  std::array<RequestHandler, OP_COUNT> t{};
  for (auto& h : t) h = RequestUnused;
  t[OP_INIT] = RequestInit;
  t[OP_EXIT] = RequestExit;
  t[OP_AT_EXIT] = RequestAtExit;
  t[OP_MEMORY] = RequestMemory;
  t[OP_BREAK] = RequestBreak;
  t[OP_BACKUP_FILE] = RequestBackupFile;
  t[OP_STAT_HANDLE] = RequestStatHandle;
  t[OP_EXT_ERROR] = RequestExtError;
  t[OP_SET_OPTIONS] = RequestSetOptions;
  t[OP_CREATE_DATA] = RequestCreateData;
  t[OP_OPEN_DATA] = RequestOpenData;
  t[OP_CLOSE_DATA] = RequestCloseData;
  t[OP_STAT_DATA] = RequestStatFile;
  t[OP_READ_DATA_HEADER] = RequestReadDataHeader;
  t[OP_FLUSH_DATA_HEADER] = RequestFlushDataHeader;
  t[OP_COPY_DATA_HEADER] = RequestCopyDataHeader;
  t[OP_ZAP_DATA] = RequestZapData;
  t[OP_CREATE_INDEX] = RequestCreateIndex;
  t[OP_OPEN_INDEX] = RequestOpenIndex;
  t[OP_CLOSE_INDEX] = RequestCloseIndex;
  t[OP_STAT_INDEX] = RequestStatFile;
  t[OP_READ_INDEX_HEADER] = RequestReadIndexHeader;
  t[OP_FLUSH_INDEX_HEADER] = RequestFlushIndexHeader;
  t[OP_COPY_INDEX_HEADER] = RequestCopyIndexHeader;
  t[OP_ZAP_INDEX] = RequestZapIndex;
  t[OP_GET_DESCRIPTOR] = RequestGetDescriptor;
  t[OP_GET_RECORD] = RequestGetRecord;
  t[OP_ADD_RECORD] = RequestAddRecord;
  t[OP_UPDATE_RECORD] = RequestUpdateRecord;
  t[OP_DELETE_RECORD] = RequestDeleteRecord;
  t[OP_UNDELETE_RECORD] = RequestUndeleteRecord;
  t[OP_PACK_RECORDS] = RequestPackRecords;
  t[OP_FIRST_KEY] = RequestFirstKey;
  t[OP_EQUAL_KEY] = RequestEqualKey;
  t[OP_NEXT_KEY] = RequestNextKey;
  t[OP_PREV_KEY] = RequestPrevKey;
  t[OP_LAST_KEY] = RequestLastKey;
  t[OP_STORE_KEY] = RequestStoreKey;
  t[OP_DELETE_KEY] = RequestDeleteKey;
  t[OP_BUILD_KEY] = RequestBuildKey;
  t[OP_CURRENT_KEY] = RequestCurrentKey;
  t[OP_GET_FIRST] = RequestGetFirst;
  t[OP_GET_EQUAL] = RequestGetEqual;
  t[OP_GET_NEXT] = RequestGetNext;
  t[OP_GET_PREV] = RequestGetPrev;
  t[OP_GET_LAST] = RequestGetLast;
  t[OP_INSERT] = RequestInsert;
  t[OP_UPDATE] = RequestUpdate;
  t[OP_REINDEX] = RequestReindex;
  t[OP_LOCK] = RequestLock;
  t[OP_UNLOCK] = RequestUnlock;
  t[OP_LOCK_INDEX] = RequestLockIndex;
  t[OP_UNLOCK_INDEX] = RequestUnlockIndex;
  t[OP_LOCK_DATA] = RequestLockData;
  t[OP_UNLOCK_DATA] = RequestUnlockData;
  t[OP_DRIVE_REMOTE] = RequestDriveRemote;
  t[OP_FILE_REMOTE] = RequestFileRemote;
  t[OP_SET_RETRIES] = RequestSetRetries;
  t[OP_FILE_DELETE] = RequestFileDelete;
  t[OP_FILE_RENAME] = RequestFileRename;
  t[OP_FILE_CREATE] = RequestFileCreate;
  t[OP_FILE_OPEN] = RequestFileOpen;
  t[OP_FILE_SEEK] = RequestFileSeek;
  t[OP_FILE_READ] = RequestFileRead;
  t[OP_FILE_WRITE] = RequestFileWrite;
  t[OP_FILE_CLOSE] = RequestFileClose;
  t[OP_FILE_ACCESS] = RequestFileAccess;
  t[OP_FILE_EXPAND] = RequestFileExpand;
  t[OP_FILE_MAKE_DIR] = RequestFileMakeDir;
  return t;
}

constexpr std::array<RequestHandler, OP_COUNT> kHandlers = MakeTable();

}  // namespace

uint16_t FailPack(void* pack, uint16_t status) {
  WriteStat(pack, status);
  return status;
}

}  // namespace engine

extern "C" uint16_t EngineCall(void* pack) {
  using namespace engine;
  if (pack == nullptr) return ERR_BAD_FUNCTION;  // nowhere to write a status
  const uint16_t func = ReadFunc(pack);
  if (func >= OP_COUNT) return FailPack(pack, ERR_BAD_FUNCTION);
  if (!Engine().started && func != OP_INIT && func != OP_MEMORY)
    return FailPack(pack, ERR_NOT_STARTED);
  WriteStat(pack, ERR_OK);
  const uint16_t result = kHandlers[func](pack);
  // A request is the unit a kill can interrupt: what it changed in an index
  // is committed before it returns.
  if (Engine().commit_journals != nullptr) Engine().commit_journals();
  AfterCallHook();
  return result;
}
