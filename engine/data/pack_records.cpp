// pack_records.cpp - request 36: removes the deleted records of a data file
// for good, the live ones keeping their order.
//
// The result is byte for byte that of packing in place: the live records
// moved down to close the gaps, the file cut right behind them, the header
// written with the new count and today's date, the end-of-file marker last.
// It is reached so that no failure loses or duplicates a record:
//
//   scan    read the records in chunks (the work buffer, at most 32,768
//           bytes), compact each chunk in the buffer, and write the live
//           records from the first deleted one on (the packed tail) to a
//           copy next to the file. The data file is only read: any failure
//           here leaves it, and the handle's state, exactly as they were.
//   commit  copy the packed tail over the data file where the first deleted
//           record lay, cut the file, write the header. The copy holds the
//           whole packed tail, so this phase can be done again from the
//           start: a failure in it is answered by one more attempt, and the
//           file then ends as the packed result. Only a second failure is
//           reported; the live records are then all still in the file, some
//           of them twice, as after a failed pack in place.
//
// The copy is closed and deleted at the end whatever the outcome; a failure
// to remove it leaves an unused file behind and changes no result. A file
// with no deleted record needs no copy: it is cut and its header written.
#include <cstring>

#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/data/dbf_format.h"

namespace engine {
namespace {

inline constexpr uint32_t kPackBufferLimit = 32768;
inline constexpr uint8_t kOwnFileMode = OPEN_READ_WRITE | SHARE_DENY_ALL;
// Room for a directory of a file name and the name the system adds to it.
inline constexpr size_t kCopyNameCapacity = kMaxFileName + 16;

struct WorkBuffer {
  uint8_t* bytes;
  uint32_t records;  // Q, records per chunk
};

// The copy that holds the packed tail.
struct TailCopy {
  bool open;
  uint16_t handle;
  uint32_t bytes;  // bytes written to it
  char name[kCopyNameCapacity];
};

// What the scan found.
struct PackPlan {
  uint32_t kept;         // live records in all
  bool changed;          // a record was deleted
  uint32_t tail_offset;  // where the first deleted record lay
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

// The directory part of the data file's name (up to its last separator),
// or the current directory when it has none or leaves no room.
void CopyDirectory(const char* data_name, char* out) {
  size_t end = 0;
  for (size_t i = 0; data_name[i] != '\0'; ++i) {
    if (data_name[i] == '\\' || data_name[i] == '/') end = i + 1;
  }
  if (end == 0 || end + 13 > kMaxFileName - 1) {
    std::memcpy(out, ".\\", 3);
    return;
  }
  std::memcpy(out, data_name, end);
  out[end] = '\0';
}

Status OpenCopy(const DataFileState& state, TailCopy& copy) {
  CopyDirectory(state.base.filename, copy.name);
  Status status = FileCreateUnique(copy.name, sizeof copy.name);
  if (status != kOk) return status;
  status = FileOpen(copy.name, kOwnFileMode, &copy.handle);
  if (status != kOk) {
    (void)FileDelete(copy.name);
    return status;
  }
  copy.open = true;
  return kOk;
}

void RemoveCopy(TailCopy& copy) {
  if (!copy.open) return;
  (void)FileClose(copy.handle);
  (void)FileDelete(copy.name);
  copy.open = false;
}

Status AppendToCopy(const DataFileState& state, TailCopy& copy,
                    const uint8_t* bytes, uint32_t count) {
  if (count == 0) return kOk;
  if (!copy.open) {
    const Status status = OpenCopy(state, copy);
    if (status != kOk) return status;
  }
  const Status status = FileWriteAt(copy.handle, copy.bytes, bytes, count);
  if (status == kOk) copy.bytes += count;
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

// Writes the packed tail over the data file from the first deleted record.
Status CopyBack(const DataFileState& state, const WorkBuffer& work,
                const TailCopy& copy, const PackPlan& plan) {
  const uint32_t piece_limit = work.records * RecordLength(state);
  for (uint32_t done = 0; done < copy.bytes;) {
    const uint32_t piece =
        copy.bytes - done < piece_limit ? copy.bytes - done : piece_limit;
    uint32_t read = 0;
    Status status = FileReadAt(copy.handle, done, work.bytes, piece, &read);
    if (status != kOk) return status;
    if (read < piece) return ERR_SHORT_READ;
    status =
        FileWriteAt(state.handle, plan.tail_offset + done, work.bytes, piece);
    if (status != kOk) return status;
    done += piece;
  }
  return kOk;
}

// Puts the packed result into the data file; may be repeated.
Status Commit(DataFileState& state, const WorkBuffer& work,
              const TailCopy& copy, const PackPlan& plan) {
  if (plan.changed) {
    const Status status = CopyBack(state, work, copy, plan);
    if (status != kOk) return status;
  }
  // A write of 0 bytes cuts the file there; positioned, it reaches offsets
  // beyond 2 GiB that a seek's signed distance cannot.
  const uint32_t end = HeaderLength(state) + plan.kept * RecordLength(state);
  const Status status = FileWriteAt(state.handle, end, work.bytes, 0);
  if (status != kOk) return status;
  // Cut there, the file has no reserved room left.
  state.lengths_known = true;
  state.plain_length = end;
  state.reserved_end = end;
  state.dirty = true;
  SetRecordCount(state, plan.kept);
  return FlushDataHeader(state);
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

Status PackRecords(DataFileState& state) {
  if (RecordCount(state) == 0) return kOk;
  const uint64_t end =
      HeaderLength(state) + uint64_t{RecordCount(state)} * RecordLength(state);
  WorkBuffer work{nullptr, ChunkRecords(state)};
  if (work.records == 0) return ERR_NOT_ENOUGH_MEMORY;
  // Records past a 32-bit offset cannot be read: the file is shorter than
  // its count says.
  if (end > dbf::kMaxOffset) return ERR_SHORT_READ;
  void* block = nullptr;
  Status status =
      BlockAlloc(ParagraphsFor(work.records * RecordLength(state)), &block);
  if (status != kOk) return status;
  work.bytes = static_cast<uint8_t*>(block);

  TailCopy copy{};
  PackPlan plan{};
  status = Scan(state, work, copy, &plan);
  if (status == kOk) {
    status = Commit(state, work, copy, plan);
    if (status != kOk) status = Commit(state, work, copy, plan);
  }
  RemoveCopy(copy);
  (void)BlockFree(block);
  return status;
}

}  // namespace

uint16_t RequestPackRecords(void* pack) {
  return OnDataFile<PackRecords>(pack);
}

}  // namespace engine
