// combined_requests.cpp - requests 60 to 66: a key operation on an index
// joined with a record operation on that index's data file.
//
//  - 60 to 64 run the key request of their kind (40 to 44, 41 for 61) on the
//    pack and then read the record the new position names;
//  - 65 appends a record (or takes an existing record number) and stores its
//    key in every index of a chain, numbering duplicates in a non-unique
//    index after the greatest enumerator in use;
//  - 66 rewrites a record and, in every index of the chain whose key
//    changed, replaces the record's old key by the new one.
//
// Invariants:
//  - 65 and 66 complete for the whole chain or undo what they did (best
//    effort: a failure during undo is not reported). After a failure 65 has
//    put back the data file's record count and removed the keys it stored;
//    66 has put back the old record and the old keys;
//  - what 65 and 66 do to the data file (the count, the rewritten record)
//    and to every index of the chain is one unit of the data file's unit
//    journal (unit_journal.h), committed at the end of the request: a
//    program killed in it leaves the files before the request or after it.
//    66 removes the old keys before it rewrites the record and stores the
//    new keys after; its undo puts the record back before the keys;
//  - the unchanged mark (kind kKindIndexUnchanged) exists only inside
//    request 66; every mark it set is cleared before it returns;
//  - the data file is the one the index was opened against; it is never
//    named in the pack.
#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/request_handlers.h"
#include "engine/core/unit_journal.h"
#include "engine/data/data_file.h"
#include "engine/index/btree.h"
#include "engine/index/index_format.h"
#include "engine/index/index_journal.h"
#include "engine/index/index_state.h"
#include "engine/index/keys.h"
#include "engine/index/tree_requests.h"

namespace engine {
namespace {

constexpr uint32_t kMaxUpdatePacks = 32;
constexpr uint32_t kTopBit = 0x80000000u;

// Request 66's work area beside the record copy.
struct UpdateWork {
  uint8_t saved_keys[kMaxUpdatePacks][ix::kMaxKeyLength];
  uint16_t marked[kMaxUpdatePacks];  // handles that carry the unchanged mark
  uint32_t marked_count;
};

bool IsUnique(const IndexState& index) {
  return (ix::KeyFlags(index.header) & KEY_UNIQUE) != 0;
}

bool CarriesUnchangedMark(uint16_t handle) {
  const FileControlBlock* block = OpenFile(handle);
  return block != nullptr && block->kind == kKindIndexUnchanged;
}

// ---- 60 to 64 ---------------------------------------------------------------

uint16_t GetAndRead(void* pack, KeyStep key_step) {
  IndexState* index = nullptr;
  const uint16_t result = key_step(pack, &index);
  if (result != 0) return result;
  auto* ap = static_cast<AccessPack*>(pack);
  if (ap->recbuffer == nullptr) return FailPack(pack, ERR_NO_RECORD_BUFFER);
  DataFileState* data = nullptr;
  Status status = LookupDataFile(index->data_handle, &data);
  if (status != kOk) return FailPack(pack, status);
  status = ReadRecord(*data, ap->recno, ap->recbuffer);
  if (status != kOk) return FailPack(pack, status);
  return 0;
}

// ---- 65 and the key steps that 66 shares with it
// -----------------------------

// A duplicate body in a non-unique index: the key in keybuffer has just been
// refused with 201. Looks up the greatest enumerator E in use for the body
// and stores the key again with E + 1.
[[nodiscard]] Status StoreWithNextEnumerator(IndexState& index, AccessPack& p,
                                             uint32_t recno) {
  auto* key = static_cast<uint8_t*>(p.keybuffer);
  const uint32_t length = ix::KeyLength(index.header);
  key[length - 2] = 0xFF;
  key[length - 1] = 0xFF;
  Status status = TreeFind(index, key);
  if (status == kOk) return ERR_KEY_EXISTS;  // every enumerator is in use
  if (status != ERR_KEY_NOT_FOUND) return status;
  status = TreePrev(index);
  if (status != kOk) return status;
  std::memcpy(key, index.current_key, length);
  const uint32_t greatest = (uint32_t{key[length - 2]} << 8) | key[length - 1];
  if (greatest == 0xFFFF) return ERR_KEY_EXISTS;
  const uint32_t next = greatest + 1;
  key[length - 2] = static_cast<uint8_t>(next >> 8);
  key[length - 1] = static_cast<uint8_t>(next);
  p.recno = recno;
  return TreeInsert(index, key, recno);
}

// Builds P's key from its record into its key buffer and stores it.
[[nodiscard]] Status BuildAndStore(IndexState& index, AccessPack& p,
                                   uint32_t recno) {
  if (p.keybuffer == nullptr) return ERR_NO_KEY_BUFFER;
  if (p.recbuffer == nullptr) return ERR_NO_RECORD_BUFFER;
  auto* key = static_cast<uint8_t*>(p.keybuffer);
  BuildKey(index.header, static_cast<const uint8_t*>(p.recbuffer), key);
  const Status status = TreeInsert(index, key, recno);
  if (status == ERR_KEY_EXISTS && !IsUnique(index))
    return StoreWithNextEnumerator(index, p, recno);
  return status;
}

// Removes the key each of the first count packs' indexes holds as current
// (the key just stored there). Failures are ignored; an index carrying the
// unchanged mark refuses as a key request would and is left alone.
void RemoveStoredKeys(AccessPack* first, uint32_t count) {
  AccessPack* p = first;
  for (uint32_t i = 0; i < count && p != nullptr; ++i, p = p->nextpack) {
    IndexState* index = nullptr;
    if (LookupIndex(p->handle, &index) != kOk) continue;
    uint8_t key[ix::kMaxKeyLength];
    std::memcpy(key, index->current_key, ix::kMaxKeyLength);
    (void)TreeDelete(*index, key);
  }
}

// 240 when the index's data file is open and its records no longer hold the
// index's key: the data file was reloaded, or another one opened under its
// handle, with shorter records since the index was opened. Each pack's key
// is built from a record of its own index's data file.
[[nodiscard]] Status KeyFitsDataFile(const IndexState& index) {
  DataFileState* data = nullptr;
  if (LookupDataFile(index.data_handle, &data) != kOk) return kOk;
  return CheckKeyDefinition(index.header, RecordLength(*data));
}

// The per-pack steps of request 65 over the chain from first. With
// append_first, the first pack decides the record number from its recno
// (append, or an existing record named by a negative number); otherwise
// every pack gets recno. Returns 0, or the position of the failing pack
// after the undo of request 65.
uint16_t InsertChain(AccessPack* first, bool append_first, uint32_t recno) {
  DataFileState* appended_to = nullptr;
  uint16_t position = 0;
  Status status = kOk;
  for (AccessPack* p = first; p != nullptr; p = p->nextpack) {
    ++position;
    p->stat = 0;
    if (CarriesUnchangedMark(p->handle)) continue;
    IndexState* index = nullptr;
    status = LookupIndex(p->handle, &index);
    if (status != kOk) break;
    if (position == 1 && append_first) {
      if ((p->recno & kTopBit) == 0) {
        // The append is request 32's: the buffer first, then the handle.
        if (p->recbuffer == nullptr) {
          status = ERR_NO_RECORD_BUFFER;
          break;
        }
        DataFileState* data = nullptr;
        status = LookupDataFile(index->data_handle, &data);
        if (status != kOk) break;
        status = AppendRecord(*data, p->recbuffer, &recno);
        p->recno = recno;
        if (status != kOk) break;
        appended_to = data;
      } else {
        recno = 0u - p->recno;
        p->recno = recno;
      }
    } else {
      p->recno = recno;
    }
    status = KeyFitsDataFile(*index);
    if (status != kOk) break;
    status = BuildAndStore(*index, *p, recno);
    if (status != kOk) break;
  }
  if (status == kOk) return 0;

  AccessPack* failing = first;
  for (uint16_t i = 1; i < position; ++i) failing = failing->nextpack;
  failing->stat = status;
  if (appended_to != nullptr)
    SetRecordCount(*appended_to, RecordCount(*appended_to) - 1);
  RemoveStoredKeys(first, position - 1u);
  return position;
}

// ---- 66 ---------------------------------------------------------------------

// Finds the entry that holds record recno's key built from record, and
// leaves the index positioned on it.
[[nodiscard]] Status LocateRecordKey(IndexState& index, const uint8_t* record,
                                     uint32_t recno) {
  uint8_t key[ix::kMaxKeyLength];
  BuildKey(index.header, record, key);
  const bool unique = IsUnique(index);
  if (!unique) TreeReset(index);
  Status status = TreeFind(index, key);
  if (status == kOk && index.current_recno == recno) return kOk;
  if (status != kOk && status != ERR_KEY_NOT_FOUND) return status;
  if (unique) return ERR_KEY_NOT_FOUND;
  const uint32_t body = ix::KeyLength(index.header) - 2u;
  for (;;) {
    status = TreeNext(index);
    if (status != kOk) return status;
    if (std::memcmp(index.current_key, key, body) != 0)
      return ERR_KEY_NOT_FOUND;
    if (index.current_recno == recno) return kOk;
  }
}

void ClearMarks(UpdateWork& work) {
  for (uint32_t i = 0; i < work.marked_count; ++i) {
    FileControlBlock* block = OpenFile(work.marked[i]);
    if (block != nullptr && block->kind == kKindIndexUnchanged)
      block->kind = kKindIndex;
  }
  work.marked_count = 0;
}

// Everything request 66 holds while it runs.
struct UpdateRun {
  AccessPack* first;
  DataFileState* data;
  uint32_t recno;
  uint8_t* record_copy;
  UpdateWork* work;
  bool record_written;  // the new contents went to the file
};

void ReleaseUpdateRun(UpdateRun& run) {
  if (run.work != nullptr) {
    ClearMarks(*run.work);
    (void)BlockFree(run.work);
  }
  if (run.record_copy != nullptr) (void)BlockFree(run.record_copy);
}

// Puts back the old record and then the saved keys of the first count
// packs, clears the marks and releases the work area. Failures are ignored.
uint16_t UndoUpdate(UpdateRun& run, uint32_t count, uint16_t position) {
  if (run.record_written)
    (void)WriteRecord(*run.data, run.recno, run.record_copy);
  AccessPack* p = run.first;
  for (uint32_t i = 0; i < count && p != nullptr; ++i, p = p->nextpack) {
    IndexState* index = nullptr;
    const Status status = LookupIndex(p->handle, &index);
    if (status == ERR_WRONG_FILE_KIND && CarriesUnchangedMark(p->handle)) {
      p->stat = 0;
      continue;
    }
    if (status != kOk) continue;
    (void)TreeInsert(*index, run.work->saved_keys[i], run.recno);
  }
  ReleaseUpdateRun(run);
  return position;
}

// The old-key step of request 66 for one pack: mark the index unchanged, or
// save and remove the record's old key.
[[nodiscard]] Status RemoveOldKey(UpdateRun& run, AccessPack& p,
                                  uint32_t slot) {
  IndexState* index = nullptr;
  Status status = LookupIndex(p.handle, &index);
  if (status != kOk) return status;
  if (p.recbuffer == nullptr) return ERR_NO_RECORD_BUFFER;
  // The data file may have been reloaded or reopened with shorter records
  // since the index was opened: its key must still lie inside the record.
  status = CheckKeyDefinition(index->header, RecordLength(*run.data));
  if (status != kOk) return status;
  uint8_t old_key[ix::kMaxKeyLength];
  uint8_t new_key[ix::kMaxKeyLength];
  BuildKey(index->header, run.record_copy, old_key);
  BuildKey(index->header, static_cast<const uint8_t*>(p.recbuffer), new_key);
  const uint32_t length = ix::KeyLength(index->header);
  if (std::memcmp(old_key, new_key, length) == 0) {
    index->base.kind = kKindIndexUnchanged;
    run.work->marked[run.work->marked_count++] = p.handle;
    return kOk;
  }
  status = LocateRecordKey(*index, run.record_copy, run.recno);
  if (status != kOk) return status;
  uint8_t* saved = run.work->saved_keys[slot];
  std::memcpy(saved, index->current_key, length);
  return TreeDelete(*index, saved);
}

uint16_t FailFirstPack(UpdateRun& run, Status status) {
  run.first->stat = status;
  ReleaseUpdateRun(run);
  return 1;
}

}  // namespace

uint16_t RequestGetFirst(void* pack) { return GetAndRead(pack, FirstKeyStep); }
uint16_t RequestGetEqual(void* pack) { return GetAndRead(pack, EqualKeyStep); }
uint16_t RequestGetNext(void* pack) { return GetAndRead(pack, NextKeyStep); }
uint16_t RequestGetPrev(void* pack) { return GetAndRead(pack, PrevKeyStep); }
uint16_t RequestGetLast(void* pack) { return GetAndRead(pack, LastKeyStep); }

uint16_t RequestInsert(void* pack) {
  auto* first = static_cast<AccessPack*>(pack);
  IndexState* index = nullptr;
  DataFileState* data = nullptr;
  if (LookupIndex(first->handle, &index) == kOk &&
      LookupDataFile(index->data_handle, &data) == kOk)
    BeginRequestUnit(*data);
  return InsertChain(first, true, 0);
}

uint16_t RequestUpdate(void* pack) {
  UpdateRun run{};
  run.first = static_cast<AccessPack*>(pack);
  run.recno = run.first->recno;
  if (run.first->recbuffer == nullptr)
    return FailFirstPack(run, ERR_NO_RECORD_BUFFER);
  IndexState* index = nullptr;
  Status status = LookupIndex(run.first->handle, &index);
  if (status != kOk) return FailFirstPack(run, status);
  status = LookupDataFile(index->data_handle, &run.data);
  if (status != kOk) return FailFirstPack(run, status);

  void* block = nullptr;
  status = BlockAlloc(ParagraphsFor(sizeof(UpdateWork)), &block);
  if (status != kOk) return FailFirstPack(run, status);
  run.work = static_cast<UpdateWork*>(block);
  status = BlockAlloc(ParagraphsFor(RecordLength(*run.data)), &block);
  if (status != kOk) return FailFirstPack(run, status);
  run.record_copy = static_cast<uint8_t*>(block);

  status = ReadRecord(*run.data, run.recno, run.record_copy);
  if (status != kOk) return FailFirstPack(run, status);
  // The record, its old keys and its new keys are one unit: a kill leaves
  // the old record with its old keys or the new one with its new keys.
  BeginRequestUnit(*run.data);
  uint32_t record_offset = 0;
  status = RecordOffset(*run.data, run.recno, &record_offset);
  if (status == kOk)
    status =
        UnitSaveRange(run.data->handle, record_offset, RecordLength(*run.data));
  if (status != kOk) return FailFirstPack(run, status);

  uint32_t count = 0;
  for (AccessPack* p = run.first; p != nullptr; p = p->nextpack) {
    if (count == kMaxUpdatePacks) {
      p->stat = ERR_TOO_MANY_INDEXES;
      return UndoUpdate(run, count, static_cast<uint16_t>(count + 1));
    }
    p->stat = 0;
    status = RemoveOldKey(run, *p, count);
    if (status != kOk) {
      p->stat = status;
      return UndoUpdate(run, count, static_cast<uint16_t>(count + 1));
    }
    ++count;
  }
  status = WriteRecord(*run.data, run.recno, run.first->recbuffer);
  if (status != kOk) {
    // A short write has left part of the new contents on disk.
    run.record_written = true;
    const uint16_t position = UndoUpdate(run, count, 1);
    run.first->stat = status;
    return position;
  }
  run.record_written = true;

  const uint16_t failed = InsertChain(run.first, false, run.recno);
  if (failed != 0) return UndoUpdate(run, count, failed);
  ReleaseUpdateRun(run);
  return 0;
}

}  // namespace engine
