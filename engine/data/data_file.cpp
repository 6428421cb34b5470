// data_file.cpp - the handle look-up, the header image and its write-back,
// and the close of an open data file.
#include "engine/data/data_file.h"

#include <cstdlib>

#include "engine/core/byte_order.h"
#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/unit_journal.h"
#include "engine/data/dbf_format.h"
#include "platform/dos/dos.h"

namespace engine {
namespace {

// Cuts the file back to plain_length when room was reserved behind it and
// the file still has the length this program gave it.
Status CutReservedRoom(DataFileState& state) {
  if (!state.lengths_known || state.reserved_end <= state.plain_length) {
    return kOk;
  }
  uint32_t size = 0;
  Status status = FileSize(state.handle, &size);
  if (status != kOk) return status;
  if (size != state.reserved_end) {
    state.plain_length = size;
    state.reserved_end = size;
    return kOk;
  }
  // A write of 0 bytes sets the length.
  status = FileWriteAt(state.handle, state.plain_length, state.header, 0);
  if (status != kOk) return status;
  state.reserved_end = state.plain_length;
  return kOk;
}

// At a normal exit: the room reserved behind every data file still open is
// cut, so that the file ends as plain writes would have left it. The header
// is not written (plain writes would not have written it either).
void CutReservedRoomAtExit() {
  for (uint16_t handle = 0; handle < kOpenFileSlots; ++handle) {
    DataFileState* state = nullptr;
    if (LookupDataFile(handle, &state) == kOk) (void)CutReservedRoom(*state);
  }
}

Status CloseByHandle(uint16_t handle) {
  DataFileState* state = nullptr;
  const Status status = LookupDataFile(handle, &state);
  return status != kOk ? status : CloseDataFile(*state);
}

Status FlushByHandle(uint16_t handle) {
  DataFileState* state = nullptr;
  const Status status = LookupDataFile(handle, &state);
  return status != kOk ? status : FlushDataHeader(*state);
}

}  // namespace

const FileKindOps kDataFileOps = {CloseByHandle, FlushByHandle};

Status LookupDataFile(uint16_t handle, DataFileState** state) {
  FileControlBlock* block = OpenFile(handle);
  if (block == nullptr) return ERR_HANDLE_NOT_OPEN;
  if (block->kind != kKindData) return ERR_WRONG_FILE_KIND;
  *state = reinterpret_cast<DataFileState*>(block);
  return kOk;
}

uint32_t RecordCount(const DataFileState& state) {
  return dbf::RecordCount(state.header);
}
void SetRecordCount(DataFileState& state, uint32_t count) {
  dbf::SetRecordCount(state.header, count);
}
Status SyncRecordCount(DataFileState& state) {
  const uint32_t count = RecordCount(state);
  if (Engine().crash_safety_off || state.disk_count == count) return kOk;
  // In a unit the data file joined it with its count kept (BeginDataUnit).
  Status status = UnitMakeLive();
  if (status == kOk)
    status = FileWriteViewAt(state.handle, dbf::kRecordCountOffset,
                             state.header + dbf::kRecordCountOffset, 4);
  if (status != kOk) return status;
  state.disk_count = count;
  return kOk;
}

uint16_t HeaderLength(const DataFileState& state) {
  return dbf::HeaderLength(state.header);
}
uint16_t RecordLength(const DataFileState& state) {
  return dbf::RecordLength(state.header);
}

Status RecordOffset(const DataFileState& state, uint32_t recno,
                    uint32_t* offset) {
  if (recno == 0) return ERR_BAD_RECORD_NUMBER;
  const uint64_t start =
      HeaderLength(state) + uint64_t{recno - 1} * RecordLength(state);
  if (start + RecordLength(state) > dbf::kMaxOffset)
    return ERR_BAD_RECORD_NUMBER;
  *offset = static_cast<uint32_t>(start);
  return kOk;
}

void LearnLengths(DataFileState& state) {
  uint32_t size = 0;
  if (FileSize(state.handle, &size) != kOk) return;  // keeps what it knew
  if (state.lengths_known && size == state.reserved_end) return;
  state.lengths_known = true;
  state.plain_length = size;
  state.reserved_end = size;
}

void CutReservedRoomOnExit() {
  EngineState& engine = Engine();
  if (!engine.room_cut_at_exit) {
    engine.room_cut_at_exit = std::atexit(CutReservedRoomAtExit) == 0;
  }
}

void NoteWritten(DataFileState& state, uint32_t end) {
  if (state.plain_length < end) state.plain_length = end;
  if (state.reserved_end < end) state.reserved_end = end;
}

Status ReloadDataHeader(DataFileState& state) {
  uint32_t read = 0;
  const Status status =
      FileReadAt(state.handle, 0, state.header, dbf::kHeaderSize, &read);
  if (status != kOk) return status;
  state.disk_count = RecordCount(state);
  LearnLengths(state);
  state.appends_in_run = 0;
  return kOk;
}

Status FlushDataHeader(DataFileState& state) {
  if (!state.dirty) return kOk;
  const dos::Date today = dos::Today();
  state.header[dbf::kYearOffset] = static_cast<uint8_t>(today.year - 1900);
  state.header[dbf::kMonthOffset] = today.month;
  state.header[dbf::kDayOffset] = today.day;
  Status status = FileWriteAt(state.handle, 0, state.header, dbf::kHeaderSize);
  if (status != kOk) return status;
  state.disk_count = RecordCount(state);
  // A marker position past 32 bits (only a damaged header gives one) would
  // wrap onto the start of the file: it is not written.
  const uint64_t marker =
      HeaderLength(state) + uint64_t{RecordCount(state)} * RecordLength(state);
  if (marker <= dbf::kMaxOffset) {
    status = FileWriteAt(state.handle, static_cast<uint32_t>(marker),
                         &dbf::kEndOfFile, 1);
    if (status != kOk) return status;
    if (marker < dbf::kMaxOffset) {
      NoteWritten(state, static_cast<uint32_t>(marker + 1));
    }
  }
  status = CutReservedRoom(state);
  if (status != kOk) return status;
  state.dirty = false;
  state.appends_in_run = 0;
  return kOk;
}

void BeginDataUnit(DataFileState& state) {
  uint8_t count[4];
  le::Put32(count, state.disk_count);
  BeginUnit(state.handle, &state.journal, dbf::kRecordCountOffset, count,
            sizeof count);
}

Status RepairLeftEnd(DataFileState& state) {
  const uint64_t end =
      HeaderLength(state) + uint64_t{RecordCount(state)} * RecordLength(state);
  // Records of no bytes (a damaged header) leave nothing to judge by.
  if (RecordLength(state) == 0 || end >= dbf::kMaxOffset) return kOk;
  uint32_t size = 0;
  Status status = FileSize(state.handle, &size);
  if (status != kOk || size < end) return status;
  // The marker and the byte behind it: a marker followed by bytes that are
  // not reserved zeros ends a file another program wrote so, kept as it is.
  uint8_t tail[2] = {};
  uint32_t read = 0;
  if (size > end) {
    status = FileReadAt(state.handle, static_cast<uint32_t>(end), tail,
                        sizeof tail, &read);
    if (status != kOk) return status;
  }
  const bool marked = size > end && tail[0] == dbf::kEndOfFile;
  if (marked && (size == end + 1 || tail[1] != 0)) return kOk;
  // The marker first: killed before the cut, the next open cuts again.
  if (!marked)
    status = FileWriteAt(state.handle, static_cast<uint32_t>(end),
                         &dbf::kEndOfFile, 1);
  if (status == kOk && size > end + 1)
    status = FileWriteAt(state.handle, static_cast<uint32_t>(end + 1), tail, 0);
  LearnLengths(state);
  return status;
}

Status CloseDataFile(DataFileState& state) {
  const Status flushed = FlushDataHeader(state);
  if (flushed != kOk) return flushed;
  const uint16_t handle = state.handle;
  ClearOpenFile(handle);
  CloseUnitJournal(state.journal, state.base.filename, handle);
  // Both blocks came from BlockAlloc at open; a refusal here cannot happen
  // and would change nothing the caller could act on.
  (void)BlockFree(state.descriptors);
  (void)BlockFree(&state);
  return FileClose(handle);
}

}  // namespace engine
