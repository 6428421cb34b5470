// pack_records.cpp - request 36: removes the deleted records of a data file
// for good, the live ones keeping their order; and the completion of a pack
// whose program was killed.
//
// The result is byte for byte that of packing in place: the live records
// moved down to close the gaps, the file cut right behind them, the header
// written with the new count and today's date, the end-of-file marker last.
// It is reached so that no failure, and no kill, loses or duplicates a
// record:
//
//   scan    read the records in chunks (the work buffer, at most 32,768
//           bytes), compact each chunk in the buffer, and write the live
//           records from the first deleted one on (the packed tail) to the
//           pack copy NAME-pack beside the data file NAME; then the plan
//           (where the tail goes, the packed length, the packed header) and
//           last its complete mark. The data file is only read: any failure
//           or kill here leaves it, and the handle's state, as they were.
//   commit  copy the packed tail over the data file where the first deleted
//           record lay, cut the file, write the packed header and the
//           marker. The copy holds all of it, so this phase can be done
//           again from the start: a failure in it is answered by one more
//           attempt; a program killed in it leaves a complete copy that the
//           next open of the data file (or the next pack) finishes.
//
// The copy is a companion file (file_services.h): held alone by the packer
// from its creation to its deletion, so that an open that finds it alone
// knows its packer is dead. It is deleted once the data file holds the
// packed result, or once it is known incomplete; after two failed commits
// it stays, complete, for the next open to finish. A file with no deleted
// record needs no copy: it is cut and its header written.
//
// Copy layout (little-endian):
// | offset | size | contents                                              |
// |--------|------|-------------------------------------------------------|
// | 0      | 8    | kCopyMagic                                            |
// | 8      | 4    | complete mark: 1 once everything below is written     |
// | 12     | 4    | offset in the data file where the packed tail goes    |
// | 16     | 4    | bytes of the packed tail                              |
// | 20     | 4    | length of the packed file before its end-of-file mark |
// | 24     | 32   | the packed file's header                              |
// | 64     | ...  | the packed tail                                       |
#include <cstring>

#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/data/dbf_format.h"

namespace engine {
namespace {

inline constexpr uint32_t kPackBufferLimit = 32768;
constexpr uint8_t kCopyMagic[8] = {'L', 'A', 'I', 'P', 'A', 'C', 'K', '1'};
constexpr uint32_t kCompleteOffset = 8;
constexpr uint32_t kPlanOffset = 12;
constexpr uint32_t kPlanBytes = 12 + dbf::kHeaderSize;
constexpr uint32_t kTailStart = 64;
// The buffer a pack finished at open copies through.
constexpr uint32_t kFinishPiece = 4096;

struct WorkBuffer {
  uint8_t* bytes;
  uint32_t records;  // Q, records per chunk
};

// The copy that holds the packed tail.
struct TailCopy {
  bool open;
  uint16_t handle;
  uint32_t bytes;  // tail bytes written to it
  char name[kCompanionNameCapacity];
};

// What the scan found.
struct PackPlan {
  uint32_t kept;         // live records in all
  bool changed;          // a record was deleted
  uint32_t tail_offset;  // where the first deleted record lay
};

// What a complete copy says the data file becomes.
struct CopyPlan {
  uint32_t tail_offset;
  uint32_t tail_bytes;
  uint32_t end;  // length before the end-of-file marker
  uint8_t header[dbf::kHeaderSize];
};

// Moves the live records of a chunk of n records to its start, in order;
// the records before the first deleted one stay in place and each later
// run of live records moves with one block move. Returns the live count and
// the index of the first deleted record (n when there is none).
uint32_t CompactChunk(uint8_t* chunk, uint32_t n, uint32_t length,
                      uint32_t* first_deleted) {
  uint32_t i = 0;
  while (i < n && chunk[i * length] != dbf::kDeletedTag) ++i;
  *first_deleted = i;
  uint32_t kept = i;
  while (i < n) {
    while (i < n && chunk[i * length] == dbf::kDeletedTag) ++i;
    const uint32_t run = i;
    while (i < n && chunk[i * length] != dbf::kDeletedTag) ++i;
    if (i > run) {
      std::memmove(chunk + kept * length, chunk + run * length,
                   (i - run) * length);
      kept += i - run;
    }
  }
  return kept;
}

Status OpenCopy(const DataFileState& state, TailCopy& copy) {
  CompanionName(state.base.filename, kPackCopySuffix, copy.name);
  bool alone = false;
  const Status status =
      FileOpenCompanion(copy.name, true, &copy.handle, &alone);
  if (status != kOk) return status;
  copy.open = true;
  // Another program is packing this file.
  return alone ? kOk : Status{ERR_SHARING_VIOLATION};
}

// Closes and deletes a copy whose work is done. Its complete mark is
// cleared first: a copy left behind by a failed delete must never be applied
// again over what was written since.
void DiscardCopy(uint16_t handle, const char* name) {
  const uint8_t zero[4] = {};
  (void)FileWriteAt(handle, kCompleteOffset, zero, sizeof zero);
  (void)FileCloseCompanion(handle, name);
}

// Closes the copy; deletes it unless keep (a complete copy the data file
// does not hold yet).
void RemoveCopy(TailCopy& copy, bool keep) {
  if (!copy.open) return;
  if (keep) {
    (void)FileClose(copy.handle);
  } else {
    DiscardCopy(copy.handle, copy.name);
  }
  copy.open = false;
}

Status AppendToCopy(const DataFileState& state, TailCopy& copy,
                    const uint8_t* bytes, uint32_t count) {
  if (count == 0) return kOk;
  if (!copy.open) {
    const Status status = OpenCopy(state, copy);
    if (status != kOk) return status;
  }
  const Status status =
      FileWriteAt(copy.handle, kTailStart + copy.bytes, bytes, count);
  if (status == kOk) copy.bytes += count;
  return status;
}

// Reads the plan of a complete copy; false when the copy is not one.
bool ReadCopyPlan(uint16_t handle, CopyPlan* plan) {
  uint8_t head[kTailStart];
  uint32_t read = 0;
  if (FileReadAt(handle, 0, head, sizeof head, &read) != kOk ||
      read < sizeof head || std::memcmp(head, kCopyMagic, 8) != 0 ||
      dbf::Get32(head + kCompleteOffset) != 1)
    return false;
  plan->tail_offset = dbf::Get32(head + kPlanOffset);
  plan->tail_bytes = dbf::Get32(head + kPlanOffset + 4);
  plan->end = dbf::Get32(head + kPlanOffset + 8);
  std::memcpy(plan->header, head + kPlanOffset + 12, dbf::kHeaderSize);
  return true;
}

// Makes the data file (written through data) what a complete copy says:
// the tail copied back through buffer (piece bytes), the file cut, the
// packed header and the marker written. May be repeated.
Status ApplyCopy(uint16_t copy, uint16_t data, const CopyPlan& plan,
                 uint8_t* buffer, uint32_t piece_limit) {
  for (uint32_t done = 0; done < plan.tail_bytes;) {
    const uint32_t left = plan.tail_bytes - done;
    const uint32_t piece = left < piece_limit ? left : piece_limit;
    uint32_t read = 0;
    Status status = FileReadAt(copy, kTailStart + done, buffer, piece, &read);
    if (status != kOk) return status;
    if (read < piece) return ERR_SHORT_READ;
    status = FileWriteAt(data, plan.tail_offset + done, buffer, piece);
    if (status != kOk) return status;
    done += piece;
  }
  // A write of 0 bytes cuts the file there; positioned, it reaches offsets
  // beyond 2 GiB that a seek's signed distance cannot.
  Status status = FileWriteAt(data, plan.end, buffer, 0);
  if (status == kOk)
    status = FileWriteAt(data, 0, plan.header, dbf::kHeaderSize);
  if (status == kOk) status = FileWriteAt(data, plan.end, &dbf::kEndOfFile, 1);
  return status;
}

// Reads every record once, in chunks, and writes the packed tail to copy.
Status Scan(const DataFileState& state, const WorkBuffer& work, TailCopy& copy,
            PackPlan* plan) {
  const uint32_t length = RecordLength(state);
  uint32_t remaining = RecordCount(state);
  uint32_t chunk = work.records;
  uint32_t position = HeaderLength(state);
  while (remaining > 0) {
    const uint32_t n = chunk;
    uint32_t read = 0;
    Status status =
        FileReadAt(state.handle, position, work.bytes, n * length, &read);
    if (status != kOk) return status;
    if (read < n * length) return ERR_SHORT_READ;
    position += read;
    remaining -= n;
    if (remaining < chunk) chunk = remaining;

    uint32_t first_deleted = 0;
    const uint32_t live = CompactChunk(work.bytes, n, length, &first_deleted);
    uint32_t from = 0;  // first record of the chunk that belongs to the tail
    if (!plan->changed) {
      if (first_deleted < n) {
        plan->changed = true;
        plan->tail_offset =
            HeaderLength(state) + (plan->kept + first_deleted) * length;
      }
      from = first_deleted < live ? first_deleted : live;
    }
    status = AppendToCopy(state, copy, work.bytes + from * length,
                          (live - from) * length);
    if (status != kOk) return status;
    plan->kept += live;
  }
  return kOk;
}

// Writes the plan into the copy, then its complete mark.
Status CompleteCopy(const TailCopy& copy, const CopyPlan& plan) {
  uint8_t bytes[kPlanBytes];
  dbf::Put32(bytes, plan.tail_offset);
  dbf::Put32(bytes + 4, plan.tail_bytes);
  dbf::Put32(bytes + 8, plan.end);
  std::memcpy(bytes + 12, plan.header, dbf::kHeaderSize);
  Status status = FileWriteAt(copy.handle, kPlanOffset, bytes, sizeof bytes);
  uint8_t mark[kPlanOffset];
  std::memcpy(mark, kCopyMagic, 8);
  dbf::Put32(mark + kCompleteOffset, 1);
  if (status == kOk) status = FileWriteAt(copy.handle, 0, mark, sizeof mark);
  return status;
}

// The packed file's header: the image with today's date and the new count.
void PackedHeader(const DataFileState& state, uint32_t kept, uint8_t* out) {
  std::memcpy(out, state.header, dbf::kHeaderSize);
  const dos::Date today = dos::Today();
  out[dbf::kYearOffset] = static_cast<uint8_t>(today.year - 1900);
  out[dbf::kMonthOffset] = today.month;
  out[dbf::kDayOffset] = today.day;
  dbf::SetRecordCount(out, kept);
}

// The handle's state once its file holds the packed result.
void TakePackedState(DataFileState& state, const CopyPlan& plan) {
  std::memcpy(state.header, plan.header, dbf::kHeaderSize);
  state.dirty = false;
  state.disk_count = RecordCount(state);
  state.appends_in_run = 0;
  state.lengths_known = true;
  state.plain_length = plan.end + 1;
  state.reserved_end = plan.end + 1;
}

// Q as request 36 sizes it: the largest free block, at most the limit and
// a multiple of 32, in whole records, at most the record count.
uint32_t ChunkRecords(const DataFileState& state) {
  uint32_t bytes = LargestFreeBlock();
  if (bytes > kPackBufferLimit) bytes = kPackBufferLimit;
  bytes &= ~uint32_t{31};
  const uint32_t length = RecordLength(state);
  if (length == 0) return 0;
  const uint32_t records = bytes / length;
  return records < RecordCount(state) ? records : RecordCount(state);
}

// A complete copy left by a killed pack of this file is finished first, so
// that the scan reads the packed file; a copy another program holds is its
// pack under way (32).
Status FinishLeftPack(DataFileState& state) {
  bool finished = false;
  const Status status =
      FinishInterruptedPack(state.base.filename, state.handle, true, &finished);
  if (status != kOk || !finished) return status;
  return ReloadDataHeader(state);
}

Status PackRecords(DataFileState& state) {
  Status status = FinishLeftPack(state);
  if (status != kOk) return status;
  if (RecordCount(state) == 0) return kOk;
  const uint64_t end =
      HeaderLength(state) + uint64_t{RecordCount(state)} * RecordLength(state);
  WorkBuffer work{nullptr, ChunkRecords(state)};
  if (work.records == 0) return ERR_NOT_ENOUGH_MEMORY;
  // Records past a 32-bit offset cannot be read: the file is shorter than
  // its count says.
  if (end > dbf::kMaxOffset) return ERR_SHORT_READ;
  void* block = nullptr;
  status =
      BlockAlloc(ParagraphsFor(work.records * RecordLength(state)), &block);
  if (status != kOk) return status;
  work.bytes = static_cast<uint8_t*>(block);

  TailCopy copy{};
  PackPlan scan{};
  status = Scan(state, work, copy, &scan);
  CopyPlan plan{};
  plan.tail_offset = scan.tail_offset;
  plan.tail_bytes = copy.bytes;
  plan.end = HeaderLength(state) + scan.kept * RecordLength(state);
  PackedHeader(state, scan.kept, plan.header);
  // Records are removed only with a complete copy on disk, even when no
  // record moves (the deleted ones were the last): the cut alone would leave
  // the old count over a shorter file.
  if (status == kOk && scan.changed && !copy.open)
    status = OpenCopy(state, copy);
  if (status == kOk && copy.open) status = CompleteCopy(copy, plan);
  const bool complete = status == kOk && copy.open;
  bool applied = false;
  if (status == kOk) {
    const uint32_t piece = work.records * RecordLength(state);
    status = ApplyCopy(copy.handle, state.handle, plan, work.bytes, piece);
    if (status != kOk)
      status = ApplyCopy(copy.handle, state.handle, plan, work.bytes, piece);
    applied = status == kOk;
    if (applied) TakePackedState(state, plan);
  }
  RemoveCopy(copy, complete && !applied);
  (void)BlockFree(block);
  return status;
}

}  // namespace

uint16_t RequestPackRecords(void* pack) {
  return OnDataFile<PackRecords>(pack);
}

Status FinishInterruptedPack(const char* name, uint16_t data, bool writable,
                             bool* finished) {
  *finished = false;
  if (Engine().crash_safety_off) return kOk;
  char copy_name[kCompanionNameCapacity];
  CompanionName(name, kPackCopySuffix, copy_name);
  uint16_t copy = 0;
  bool alone = false;
  Status status = FileOpenCompanion(copy_name, false, &copy, &alone);
  if (status == ERR_FILE_NOT_FOUND) return kOk;
  if (status != kOk) return status;
  if (!alone) {
    (void)FileClose(copy);
    return ERR_SHARING_VIOLATION;
  }
  CopyPlan plan{};
  if (ReadCopyPlan(copy, &plan)) {
    uint8_t buffer[kFinishPiece];
    uint16_t writer = data;
    if (!writable)
      status = FileOpen(name, OPEN_READ_WRITE | SHARE_DENY_NONE, &writer);
    if (status == kOk)
      status = ApplyCopy(copy, writer, plan, buffer, sizeof buffer);
    if (!writable && writer != data) (void)FileClose(writer);
    *finished = status == kOk;
  }
  if (status == kOk) {
    DiscardCopy(copy, copy_name);
  } else {
    (void)FileClose(copy);  // complete and not applied: it stays
  }
  return status;
}

}  // namespace engine
