// lock_requests.cpp - requests 80 to 85: locks over chains of index files and
// their data file, and record locks. They live with the indexes because an
// index handle stands for its data file here, and only this layer sees both.
//
// The rule that ties locks to the in-memory headers: locking a whole file
// reloads its header from disk, unlocking a whole file first writes its
// changed header. While a program holds a file locked, the header in its
// memory is the one on disk. The locks themselves are the system's (the DOS
// stand-in's region locks); the engine keeps no record of what it locked.
#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/index/index_state.h"
#include "platform/dos/dos.h"

namespace engine {
namespace {

constexpr uint32_t kWholeFileOffset = 0;
constexpr uint32_t kWholeFileLength = 0x7FFFFFFF;

Status LockWhole(uint16_t handle) {
  return dos::LockRegion(handle, kWholeFileOffset, kWholeFileLength);
}

Status UnlockWhole(uint16_t handle) {
  return dos::UnlockRegion(handle, kWholeFileOffset, kWholeFileLength);
}

// The range a data lock of this pack covers, and the data file it is on:
// an index handle stands for the whole of its data file; a data handle for
// the whole file with recno 0, else for record recno's bytes.
struct DataRange {
  DataFileState* data;
  bool whole;
  uint32_t offset;
  uint32_t length;
};

Status ChooseDataRange(const AccessPack& pack, DataRange* range) {
  const FileControlBlock* block = OpenFile(pack.handle);
  if (block == nullptr) return ERR_HANDLE_NOT_OPEN;
  uint16_t data_handle = pack.handle;
  if (block->kind != kKindData) {
    IndexState* index = nullptr;
    const Status status = LookupIndex(pack.handle, &index);
    if (status != kOk) return status;
    data_handle = index->data_handle;
  }
  const Status status = LookupDataFile(data_handle, &range->data);
  if (status != kOk) return status;
  range->whole = block->kind != kKindData || pack.recno == 0;
  if (range->whole) {
    range->offset = kWholeFileOffset;
    range->length = kWholeFileLength;
    return kOk;
  }
  // The record count is not consulted, but a record whose bytes would pass
  // a 32-bit offset does not exist (224): wrapping round would lock bytes of
  // another record or of the header.
  range->length = RecordLength(*range->data);
  return RecordOffset(*range->data, pack.recno, &range->offset);
}

// Under the data file's whole lock: a unit a dead program left in its
// journal is rolled back; the headers of this program's indexes over the
// file are then read again (those it has changed and not written are left
// to it).
Status RecoverLockedUnit(DataFileState& data) {
  bool rolled_back = false;
  Status status = RecoverLockedUnit(data.journal, data.base.filename,
                                    data.handle, &rolled_back);
  for (uint16_t h = 0; h < kOpenFileSlots && rolled_back && status == kOk;
       ++h) {
    IndexState* index = nullptr;
    if (LookupIndex(h, &index) == kOk && index->data_handle == data.handle &&
        index->header_changed == 0)
      status = ReloadIndexHeader(*index);
  }
  return status;
}

Status LockData(const AccessPack& pack) {
  DataRange range{};
  Status status = ChooseDataRange(pack, &range);
  if (status != kOk) return status;
  status = dos::LockRegion(range.data->handle, range.offset, range.length);
  if (status != kOk || !range.whole) return status;
  status = RecoverLockedUnit(*range.data);
  if (status == kOk) status = ReloadDataHeader(*range.data);
  if (status != kOk) (void)UnlockWhole(range.data->handle);
  return status;
}

Status UnlockData(const AccessPack& pack) {
  DataRange range{};
  Status status = ChooseDataRange(pack, &range);
  if (status != kOk) return status;
  if (range.whole) {
    status = FlushDataHeader(*range.data);
    if (status != kOk) return status;  // the lock stays
  }
  return dos::UnlockRegion(range.data->handle, range.offset, range.length);
}

// Unlocks the first count index files of the chain, whatever each outcome;
// programs waiting for them are woken once all are free.
void UnlockFirst(AccessPack* first, uint32_t count) {
  dos::HoldWakes();
  for (AccessPack* pack = first; pack != nullptr && count > 0;
       pack = pack->nextpack, --count) {
    (void)UnlockWhole(pack->handle);
  }
  dos::ReleaseWakes();
}

// Requests 80 (with_data) and 82.
uint16_t LockChain(AccessPack* first, bool with_data) {
  uint32_t locked = 0;
  uint16_t position = 0;
  for (AccessPack* pack = first; pack != nullptr; pack = pack->nextpack) {
    ++position;
    pack->stat = 0;
    IndexState* index = nullptr;
    Status status = LookupIndex(pack->handle, &index);
    if (status == kOk) status = LockWhole(pack->handle);
    if (status == kOk) {
      ++locked;
      status = ReloadLockedIndexHeader(*index);
    }
    if (status != kOk) {
      pack->stat = status;
      UnlockFirst(first, locked);
      return position;
    }
  }
  if (with_data) {
    const Status status = LockData(*first);
    if (status != kOk) {
      first->stat = status;
      UnlockFirst(first, locked);
      return static_cast<uint16_t>(position + 1);
    }
  }
  return kOk;
}

// Requests 81 (with_data) and 83. Nothing is locked again on a failure.
uint16_t UnlockEach(AccessPack* first, bool with_data) {
  uint16_t unlocked = 0;
  for (AccessPack* pack = first; pack != nullptr; pack = pack->nextpack) {
    pack->stat = 0;
    IndexState* index = nullptr;
    Status status = LookupIndex(pack->handle, &index);
    if (status == kOk) status = FlushIndexHeader(*index);
    if (status == kOk) status = UnlockWhole(pack->handle);
    if (status != kOk) {
      pack->stat = status;
      return static_cast<uint16_t>(unlocked + 1);
    }
    ++unlocked;
  }
  if (with_data) {
    const Status status = UnlockData(*first);
    if (status != kOk) {
      first->stat = status;
      return static_cast<uint16_t>(unlocked + 1);
    }
  }
  return kOk;
}

// UnlockEach, with the programs waiting for the chain's files woken once
// the request has given back all it gives back: woken at the first file,
// a waiter would take it and then wait for the others.
uint16_t UnlockChain(AccessPack* first, bool with_data) {
  dos::HoldWakes();
  const uint16_t result = UnlockEach(first, with_data);
  dos::ReleaseWakes();
  return result;
}

uint16_t Finish(void* pack, Status status) {
  return status == kOk ? kOk : FailPack(pack, status);
}

}  // namespace

uint16_t RequestLock(void* pack) {
  return LockChain(static_cast<AccessPack*>(pack), true);
}

uint16_t RequestUnlock(void* pack) {
  return UnlockChain(static_cast<AccessPack*>(pack), true);
}

uint16_t RequestLockIndex(void* pack) {
  return LockChain(static_cast<AccessPack*>(pack), false);
}

uint16_t RequestUnlockIndex(void* pack) {
  return UnlockChain(static_cast<AccessPack*>(pack), false);
}

uint16_t RequestLockData(void* pack) {
  return Finish(pack, LockData(*static_cast<AccessPack*>(pack)));
}

uint16_t RequestUnlockData(void* pack) {
  return Finish(pack, UnlockData(*static_cast<AccessPack*>(pack)));
}

}  // namespace engine
