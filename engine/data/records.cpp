// records.cpp - the record operations and requests 31 to 35 (get, add,
// update, delete, undelete by record number).
//
// Records go straight to the file, through its shared mapping where the
// platform can (the same page cache a positioned write reaches, so other
// programs see a record as soon as the request returns); only the count
// lives in the header image until the next header write. A record of length
// 0 (a damaged header) is never written: a write of 0 bytes would cut the
// file at the record.
//
// An append that would pass the end of the file first reserves room ahead
// (the larger of 64 KiB and 1/8 of the file), so that the appends that
// follow are copies into the mapping; the header write cuts the room that
// is left (data_file.h). A run of appends that has only begun reserves no
// more than it has appended so far (4 KiB at least): a lock, append, unlock
// cycle of a few records then writes and cuts a page, not 64 KiB, and a long
// run reaches the full room after a few doublings. When the room cannot be
// had (a full disk), the record is written plainly and that write reports
// what the disk does.
#include <algorithm>

#include "engine/core/file_services.h"
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/data/dbf_format.h"

namespace engine {
namespace {

inline constexpr uint32_t kLeastRoom = 64 * 1024;
inline constexpr uint32_t kFirstRoom = 4 * 1024;

// Offset of an existing record: 224 for 0, beyond the count, or beyond a
// 32-bit offset.
Status ExistingRecord(const DataFileState& state, uint32_t recno,
                      uint32_t* offset) {
  if (recno > RecordCount(state)) return ERR_BAD_RECORD_NUMBER;
  return RecordOffset(state, recno, offset);
}

// Whether a record written at offset would start inside the file, right at
// its end, or (the first record) at the header length. A count that names
// records the file does not hold (a damaged header, or a file that another
// program cut) would otherwise make the write land far behind the end and
// leave a file of gigabytes around a hole; such a record does not exist for
// writing (224). The length is asked again only when offset lies beyond what
// this program knows of it, and a length that cannot be learnt lets the
// write go as before.
Status WritableAt(DataFileState& state, uint32_t offset) {
  if (offset <= HeaderLength(state)) return kOk;
  if (state.lengths_known && offset <= state.reserved_end) return kOk;
  LearnLengths(state);
  if (state.lengths_known && offset > state.reserved_end) {
    return ERR_BAD_RECORD_NUMBER;
  }
  return kOk;
}

// Overwrites bytes of an existing record.
Status WriteBytes(DataFileState& state, uint32_t offset, const void* buffer,
                  uint32_t count) {
  if (count == 0) return kOk;
  const Status status = FileWriteViewAt(state.handle, offset, buffer, count);
  if (status != kOk) {
    LearnLengths(state);
    return status;
  }
  NoteWritten(state, offset + count);
  return kOk;
}

// Whether the file reaches end, reserving room up to past it when not.
bool RoomFor(DataFileState& state, uint32_t end) {
  if (!state.lengths_known) return false;
  if (end <= state.reserved_end) return true;
  const uint32_t eighth = state.reserved_end / 8;
  const uint64_t full = eighth > kLeastRoom ? eighth : kLeastRoom;
  const uint64_t run = uint64_t{state.appends_in_run} * RecordLength(state);
  uint64_t target = uint64_t{end} + std::clamp<uint64_t>(run, kFirstRoom, full);
  if (target > dbf::kMaxOffset) target = dbf::kMaxOffset;
  if (FileReserve(state.handle, static_cast<uint32_t>(target)) != kOk) {
    return false;
  }
  CutReservedRoomOnExit();
  state.reserved_end = static_cast<uint32_t>(target);
  return true;
}

Status SetTag(DataFileState& state, uint32_t recno, uint8_t tag) {
  uint32_t offset = 0;
  Status status = ExistingRecord(state, recno, &offset);
  if (status == kOk) status = WritableAt(state, offset);
  if (status != kOk) return status;
  return WriteBytes(state, offset, &tag, RecordLength(state) == 0 ? 0 : 1);
}

Status DeleteRecord(DataFileState& state, uint32_t recno) {
  return SetTag(state, recno, dbf::kDeletedTag);
}
Status UndeleteRecord(DataFileState& state, uint32_t recno) {
  return SetTag(state, recno, dbf::kLiveTag);
}

// The common frame of the five requests: buffer check (when the request
// uses one), handle look-up, then the operation.
template <bool kNeedsBuffer, typename Operation>
uint16_t OnRecord(void* pack, Operation operation) {
  auto* p = static_cast<AccessPack*>(pack);
  if (kNeedsBuffer && p->recbuffer == nullptr) {
    return FailPack(pack, ERR_NO_RECORD_BUFFER);
  }
  DataFileState* state = nullptr;
  Status status = LookupDataFile(p->handle, &state);
  if (status == kOk) status = operation(*state, *p);
  return status != kOk ? FailPack(pack, status) : 0;
}

}  // namespace

Status ReadRecord(DataFileState& state, uint32_t recno, void* buffer) {
  uint32_t offset = 0;
  const Status status = ExistingRecord(state, recno, &offset);
  if (status != kOk) return status;
  uint32_t read = 0;  // a record cut short by the end of the file is no error
  return FileReadViewAt(state.handle, offset, buffer, RecordLength(state),
                        &read);
}

Status AppendRecord(DataFileState& state, const void* buffer, uint32_t* recno) {
  const uint32_t next = RecordCount(state) + 1;
  if (next >= (uint32_t{1} << 24)) return ERR_BAD_RECORD_NUMBER;
  uint32_t offset = 0;
  Status status = RecordOffset(state, next, &offset);
  if (status == kOk) status = WritableAt(state, offset);
  if (status != kOk) return status;
  *recno = next;
  state.dirty = true;
  const uint32_t length = RecordLength(state);
  if (length == 0) {
    SetRecordCount(state, next);
    return kOk;
  }
  const uint32_t end = offset + length;
  const bool in_room = state.appends_in_run++ > 0 && RoomFor(state, end);
  const Status written =
      in_room ? FileWriteViewAt(state.handle, offset, buffer, length)
              : FileWriteAt(state.handle, offset, buffer, length);
  if (written != kOk) {
    LearnLengths(state);  // a write that failed part of the way
    return written;
  }
  NoteWritten(state, end);
  SetRecordCount(state, next);
  return kOk;
}

Status WriteRecord(DataFileState& state, uint32_t recno, const void* buffer) {
  uint32_t offset = 0;
  Status status = ExistingRecord(state, recno, &offset);
  if (status == kOk) status = WritableAt(state, offset);
  if (status != kOk) return status;
  return WriteBytes(state, offset, buffer, RecordLength(state));
}

uint16_t RequestGetRecord(void* pack) {
  return OnRecord<true>(pack, [](DataFileState& state, AccessPack& p) {
    return ReadRecord(state, p.recno, p.recbuffer);
  });
}

uint16_t RequestAddRecord(void* pack) {
  return OnRecord<true>(pack, [](DataFileState& state, AccessPack& p) {
    uint32_t recno = p.recno;
    const Status status = AppendRecord(state, p.recbuffer, &recno);
    p.recno = recno;
    return status;
  });
}

uint16_t RequestUpdateRecord(void* pack) {
  return OnRecord<true>(pack, [](DataFileState& state, AccessPack& p) {
    return WriteRecord(state, p.recno, p.recbuffer);
  });
}

uint16_t RequestDeleteRecord(void* pack) {
  return OnRecord<false>(pack, [](DataFileState& state, AccessPack& p) {
    return DeleteRecord(state, p.recno);
  });
}

uint16_t RequestUndeleteRecord(void* pack) {
  return OnRecord<false>(pack, [](DataFileState& state, AccessPack& p) {
    return UndeleteRecord(state, p.recno);
  });
}

}  // namespace engine
