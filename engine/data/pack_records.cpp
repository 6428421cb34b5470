// pack_records.cpp - request 36: removes the deleted records of a data file
// for good, the live ones keeping their order; and the completion of a pack
// whose program was killed.
//
// The result is byte for byte that of packing in place, and it is reached
// by packing in place: the records are read in chunks (the work buffer, at
// most 32,768 bytes), each chunk is compacted in the buffer and its live
// records are written down where the packed file needs them; the file is
// cut right behind them, the header written with the new count and today's
// date, the end-of-file marker last. Each live record is read once and
// written once. No failure, and no kill, loses or duplicates a record:
//
//   find    the records are read up to the first deleted one; nothing is
//           written. A file with none is only cut and its header written.
//   start   the rest of the file is checked to meet nobody's lock, then the
//           pack copy NAME-pack beside the data file NAME gets the shape of
//           the pack and its first progress. Any failure or kill up to here
//           leaves the data file, and the handle's state, as they were.
//   move    chunk by chunk from the first deleted record. The progress in
//           the copy says how far the data file is packed: its bytes from
//           the header to write hold the packed form of the records before
//           read, and its bytes from read on are still the old ones. A
//           chunk whose live records land on bytes it has not yet read (only
//           while fewer deleted bytes than a chunk lie behind, so seldom
//           more than the first chunk) first saves those bytes in the copy,
//           with a progress that names them. After each chunk the progress
//           moves on.
//   finish  the file is cut, its header and marker written; the copy is
//           deleted. Doing this again gives the same bytes.
//
// From any progress the pack can be carried on: the saved bytes are put
// back and the chunks after read are moved again, each move landing where
// it landed before. A failure in the move or finish is answered by one such
// attempt at once; a program killed there leaves a copy with a progress
// that the next open of the data file (or the next pack) carries on to the
// end. A copy with no sound progress means the data file was not touched:
// it is deleted.
//
// The copy is a companion file (file_services.h): held alone by the packer
// from its creation to its deletion, so that an open that finds it alone
// knows its packer is dead.
//
// Copy layout (little-endian):
// | offset | size | contents                                              |
// |--------|------|-------------------------------------------------------|
// | 0      | 8    | kCopyMagic                                            |
// | 8      | 4    | record length                                         |
// | 12     | 4    | header length                                         |
// | 16     | 4    | end of the records the pack reads (header + count x   |
// |        |      | record length)                                        |
// | 20     | 32   | the packed file's header, its record count not set    |
// | 64     | 24   | progress slot 0                                       |
// | 96     | 24   | progress slot 1                                       |
// | 4096   | ...  | the saved bytes                                       |
// A progress slot: sequence number, read, write, records kept, saved bytes,
// and the sequence number again (a slot whose two numbers differ was cut
// short). Progress n goes to slot n mod 2, so that the one before stays
// whole while it is written; the sound slot with the higher number holds.
//
// A copy of the previous layout (kOldCopyMagic), left by an older build,
// is finished as that build finished it: see ReadOldCopy.
#include <cstring>

#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/request_handlers.h"
#include "engine/data/data_file.h"
#include "engine/data/dbf_format.h"

namespace engine {
namespace {

inline constexpr uint32_t kPackBufferLimit = 32768;
constexpr uint8_t kCopyMagic[8] = {'L', 'A', 'I', 'P', 'A', 'C', 'K', '2'};
constexpr uint32_t kSlotOffset = 64;
constexpr uint32_t kSlotBytes = 24;
constexpr uint32_t kSlotStride = 32;
constexpr uint32_t kStartBytes = kSlotOffset + 2 * kSlotStride;
static_assert(20 + dbf::kHeaderSize <= kSlotOffset &&
              kSlotBytes <= kSlotStride);
constexpr uint32_t kSavedOffset = 4096;
// The least buffer a pack carried on at open moves its chunks through.
constexpr uint32_t kFinishPiece = 4096;

// What the pack does to the data file, fixed when it starts.
struct PackShape {
  uint32_t record_length;
  uint32_t header_length;
  uint32_t end;                      // of the records the pack reads
  uint8_t header[dbf::kHeaderSize];  // the packed header but its count
};

// How far the data file is packed (see the top of the file).
struct Progress {
  uint32_t sequence;
  uint32_t read;
  uint32_t write;
  uint32_t kept;
  uint32_t saved;  // bytes from read on that lie in the copy
};

struct WorkBuffer {
  uint8_t* bytes;
  uint32_t records;  // records per chunk
};

bool Deleted(const uint8_t* record) { return record[0] == dbf::kDeletedTag; }

uint32_t LiveRecords(const uint8_t* chunk, uint32_t n, uint32_t length) {
  uint32_t live = 0;
  for (uint32_t i = 0; i < n; ++i) live += !Deleted(chunk + i * length);
  return live;
}

// Moves count bytes from from down to to (to below from; they may
// overlap). Short runs, the usual ones when records are deleted here and
// there, are moved as two words loaded before either is stored.
template <typename Word>
inline bool MoveAsTwoWords(uint8_t* to, const uint8_t* from, size_t count) {
  if (count < sizeof(Word) || count > 2 * sizeof(Word)) return false;
  Word head, tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + count - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + count - sizeof tail, &tail, sizeof tail);
  return true;
}

inline void MoveDown(uint8_t* to, const uint8_t* from, size_t count) {
  struct Pair {
    uint64_t low, high;
  };
  if (MoveAsTwoWords<uint64_t>(to, from, count)) return;
  if (MoveAsTwoWords<Pair>(to, from, count)) return;
  std::memmove(to, from, count);
}

// Moves the live records of a chunk of n records to its start, in order;
// the records before the first deleted one stay in place and each later
// run of live records moves with one block move. Returns the live count.
uint32_t CompactChunk(uint8_t* chunk, uint32_t n, uint32_t length) {
  uint32_t i = 0;
  while (i < n && !Deleted(chunk + i * length)) ++i;
  uint32_t kept = i;
  while (i < n) {
    while (i < n && Deleted(chunk + i * length)) ++i;
    const uint32_t run = i;
    while (i < n && !Deleted(chunk + i * length)) ++i;
    if (i > run) {
      MoveDown(chunk + kept * length, chunk + run * length, (i - run) * length);
      kept += i - run;
    }
  }
  return kept;
}

Status ReadWhole(uint16_t handle, uint32_t offset, uint8_t* bytes,
                 uint32_t count) {
  uint32_t read = 0;
  const Status status = FileReadAt(handle, offset, bytes, count, &read);
  if (status != kOk) return status;
  return read < count ? Status{ERR_SHORT_READ} : kOk;
}

uint32_t SlotOffset(const Progress& p) {
  return kSlotOffset + p.sequence % 2 * kSlotStride;
}

void EncodeSlot(const Progress& p, uint8_t* slot) {
  dbf::Put32(slot, p.sequence);
  dbf::Put32(slot + 4, p.read);
  dbf::Put32(slot + 8, p.write);
  dbf::Put32(slot + 12, p.kept);
  dbf::Put32(slot + 16, p.saved);
  dbf::Put32(slot + 20, p.sequence);
}

Status WriteProgress(uint16_t copy, const Progress& p) {
  uint8_t slot[kSlotBytes];
  EncodeSlot(p, slot);
  return FileWriteViewAt(copy, SlotOffset(p), slot, sizeof slot);
}

// Packs the records from p.read to shape.end down to p.write, chunk by
// chunk through work, moving the progress in copy on after each chunk.
Status MoveRecords(uint16_t data, uint16_t copy, const PackShape& shape,
                   const WorkBuffer& work, Progress& p) {
  const uint32_t length = shape.record_length;
  while (p.read < shape.end) {
    uint32_t n = (shape.end - p.read) / length;
    if (n > work.records) n = work.records;
    Status status = ReadWhole(data, p.read, work.bytes, n * length);
    if (status != kOk) return status;
    // Live records can land on bytes not read yet only while fewer deleted
    // bytes than a chunk lie behind: then those bytes are saved first.
    if (p.write + n * length > p.read) {
      const uint32_t reach =
          p.write + LiveRecords(work.bytes, n, length) * length;
      if (reach > p.read) {
        Progress saving = p;
        saving.sequence = p.sequence + 1;
        saving.saved = reach - p.read;
        status = FileWriteAt(copy, kSavedOffset, work.bytes, saving.saved);
        if (status == kOk) status = WriteProgress(copy, saving);
        if (status != kOk) return status;
        p = saving;
      }
    }
    const uint32_t live = CompactChunk(work.bytes, n, length);
    const uint32_t bytes = live * length;
    if (bytes > 0) status = FileWriteAt(data, p.write, work.bytes, bytes);
    if (status != kOk) return status;
    Progress next{p.sequence + 1, p.read + n * length, p.write + bytes,
                  p.kept + live, 0};
    status = WriteProgress(copy, next);
    if (status != kOk) return status;
    p = next;
  }
  return kOk;
}

// Cuts the data file at end, behind the packed records, and writes the
// packed header (image with its count set to kept, into header) and the
// end-of-file marker.
Status FinishFile(uint16_t data, const uint8_t* image, uint32_t kept,
                  uint32_t end, uint8_t* header) {
  std::memcpy(header, image, dbf::kHeaderSize);
  dbf::SetRecordCount(header, kept);
  // A write of 0 bytes cuts the file there; positioned, it reaches offsets
  // beyond 2 GiB that a seek's signed distance cannot.
  Status status = FileWriteAt(data, end, header, 0);
  if (status == kOk) status = FileWriteAt(data, 0, header, dbf::kHeaderSize);
  if (status == kOk) status = FileWriteAt(data, end, &dbf::kEndOfFile, 1);
  return status;
}

// Copies count bytes from offset from in the copy to offset to in the data
// file, through buffer, at most room bytes at a time.
Status CopyBack(uint16_t copy, uint32_t from, uint16_t data, uint32_t to,
                uint32_t count, uint8_t* buffer, uint32_t room) {
  for (uint32_t done = 0; done < count;) {
    uint32_t piece = count - done;
    if (piece > room) piece = room;
    Status status = ReadWhole(copy, from + done, buffer, piece);
    if (status == kOk) status = FileWriteAt(data, to + done, buffer, piece);
    if (status != kOk) return status;
    done += piece;
  }
  return kOk;
}

// Carries a pack on from progress p to its end: the saved bytes back in
// place, the rest of the records moved, the file finished.
Status CarryOn(uint16_t data, uint16_t copy, const PackShape& shape,
               const WorkBuffer& work, Progress& p, uint8_t* header) {
  Status status = CopyBack(copy, kSavedOffset, data, p.read, p.saved,
                           work.bytes, work.records * shape.record_length);
  if (status == kOk) status = MoveRecords(data, copy, shape, work, p);
  if (status == kOk)
    status = FinishFile(data, shape.header, p.kept, p.write, header);
  return status;
}

// Reads the shape and the latest sound progress of a copy; false when it
// holds none (the data file was not touched).
bool ReadCopy(uint16_t copy, PackShape* shape, Progress* p) {
  uint8_t start[kStartBytes];
  uint32_t read = 0;
  if (FileReadAt(copy, 0, start, sizeof start, &read) != kOk ||
      read < sizeof start || std::memcmp(start, kCopyMagic, 8) != 0)
    return false;
  shape->record_length = dbf::Get32(start + 8);
  shape->header_length = dbf::Get32(start + 12);
  shape->end = dbf::Get32(start + 16);
  std::memcpy(shape->header, start + 20, dbf::kHeaderSize);
  // DBF lengths are 16-bit numbers: a copy that says otherwise is damaged.
  if (shape->record_length == 0 || shape->record_length > 0xFFFF ||
      shape->header_length > shape->end)
    return false;
  bool found = false;
  for (uint32_t i = 0; i < 2; ++i) {
    const uint8_t* slot = start + kSlotOffset + i * kSlotStride;
    const Progress q{dbf::Get32(slot), dbf::Get32(slot + 4),
                     dbf::Get32(slot + 8), dbf::Get32(slot + 12),
                     dbf::Get32(slot + 16)};
    // A slot cut short, or one that cannot be (a damaged copy), is passed.
    const bool sound =
        q.sequence != 0 && q.sequence % 2 == i &&
        dbf::Get32(slot + 20) == q.sequence &&
        q.write >= shape->header_length && q.write <= q.read &&
        q.read <= shape->end &&
        (q.read - shape->header_length) % shape->record_length == 0 &&
        q.saved <= shape->end - q.read;
    if (sound && (!found || q.sequence > p->sequence)) {
      *p = q;
      found = true;
    }
  }
  return found;
}

// The copy of the previous layout held the packed tail itself:
// | offset | size | contents                                              |
// |--------|------|-------------------------------------------------------|
// | 0      | 8    | kOldCopyMagic                                         |
// | 8      | 4    | complete mark: 1 once everything below is written     |
// | 12     | 4    | offset in the data file where the packed tail goes    |
// | 16     | 4    | bytes of the packed tail                              |
// | 20     | 4    | length of the packed file before its end-of-file mark |
// | 24     | 32   | the packed file's header                              |
// | 64     | ...  | the packed tail                                       |
// Its pack wrote the data file only once the copy was complete, so a copy
// without the mark says the data file was not touched.
constexpr uint8_t kOldCopyMagic[8] = {'L', 'A', 'I', 'P', 'A', 'C', 'K', '1'};
constexpr uint32_t kOldTailOffset = 64;

struct OldCopy {
  uint32_t tail_offset;
  uint32_t tail_bytes;
  uint32_t end;  // length before the end-of-file marker
  uint8_t header[dbf::kHeaderSize];
};

// Reads a complete copy of the previous layout; false when the copy is not
// one. Its plan must be one its pack could write (the tail reaching the
// end that the header's count gives): any other is damaged.
bool ReadOldCopy(uint16_t copy, OldCopy* old) {
  uint8_t head[kOldTailOffset];
  if (ReadWhole(copy, 0, head, sizeof head) != kOk ||
      std::memcmp(head, kOldCopyMagic, 8) != 0 || dbf::Get32(head + 8) != 1)
    return false;
  old->tail_offset = dbf::Get32(head + 12);
  old->tail_bytes = dbf::Get32(head + 16);
  old->end = dbf::Get32(head + 20);
  std::memcpy(old->header, head + 24, dbf::kHeaderSize);
  const uint8_t* h = old->header;
  return uint64_t{old->tail_offset} + old->tail_bytes == old->end &&
         old->tail_offset >= dbf::HeaderLength(h) &&
         dbf::HeaderLength(h) +
                 uint64_t{dbf::RecordCount(h)} * dbf::RecordLength(h) ==
             old->end;
}

// Finishes the data file as the pack of a complete old copy did: the tail
// copied back where it goes, the file cut, the header and marker written.
// Doing this again gives the same bytes.
Status FinishOldCopy(uint16_t data, uint16_t copy, const OldCopy& old,
                     uint8_t* buffer, uint32_t room) {
  Status status = CopyBack(copy, kOldTailOffset, data, old.tail_offset,
                           old.tail_bytes, buffer, room);
  uint8_t header[dbf::kHeaderSize];
  if (status == kOk)
    status = FinishFile(data, old.header, dbf::RecordCount(old.header), old.end,
                        header);
  return status;
}

// The copy of a starting pack: its shape and first progress in one write.
Status StartCopy(uint16_t copy, const PackShape& shape, const Progress& p) {
  uint8_t start[kStartBytes] = {};
  std::memcpy(start, kCopyMagic, 8);
  dbf::Put32(start + 8, shape.record_length);
  dbf::Put32(start + 12, shape.header_length);
  dbf::Put32(start + 16, shape.end);
  std::memcpy(start + 20, shape.header, dbf::kHeaderSize);
  EncodeSlot(p, start + SlotOffset(p));
  return FileWriteAt(copy, 0, start, sizeof start);
}

// The copy that holds the pack's shape, progress and saved bytes.
struct PackCopy {
  bool open;
  uint16_t handle;
  char name[kCompanionNameCapacity];
};

Status OpenCopy(const DataFileState& state, PackCopy& copy) {
  CompanionName(state.base.filename, kPackCopySuffix, copy.name);
  bool alone = false;
  const Status status =
      FileOpenCompanion(copy.name, true, &copy.handle, &alone);
  if (status != kOk) return status;
  copy.open = true;
  // Another program is packing this file.
  return alone ? kOk : Status{ERR_SHARING_VIOLATION};
}

// Closes and deletes a copy whose work is done. Its magic is cleared first:
// a copy left behind by a failed delete must never be carried on again over
// what was written since.
void DiscardCopy(uint16_t handle, const char* name) {
  const uint8_t zero[sizeof kCopyMagic] = {};
  (void)FileWriteAt(handle, 0, zero, sizeof zero);
  (void)FileCloseCompanion(handle, name);
}

// Closes the copy; deletes it unless keep (a pack the next open carries on).
void RemoveCopy(PackCopy& copy, bool keep) {
  if (!copy.open) return;
  if (keep) {
    (void)FileClose(copy.handle);
  } else {
    DiscardCopy(copy.handle, copy.name);
  }
  copy.open = false;
}

// The packed file's header but its count: the image with today's date.
void PackedHeader(const DataFileState& state, uint8_t* out) {
  std::memcpy(out, state.header, dbf::kHeaderSize);
  const dos::Date today = dos::Today();
  out[dbf::kYearOffset] = static_cast<uint8_t>(today.year - 1900);
  out[dbf::kMonthOffset] = today.month;
  out[dbf::kDayOffset] = today.day;
}

// The handle's state once its file holds the packed result: header, then
// end, the length before the end-of-file marker.
void TakePackedState(DataFileState& state, const uint8_t* header,
                     uint32_t end) {
  std::memcpy(state.header, header, dbf::kHeaderSize);
  state.dirty = false;
  state.disk_count = RecordCount(state);
  state.appends_in_run = 0;
  state.lengths_known = true;
  state.plain_length = end + 1;
  state.reserved_end = end + 1;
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

// A pack of this file that a killed program left is carried on first, so
// that this pack reads the packed file; a copy another program holds is its
// pack under way (32).
Status FinishLeftPack(DataFileState& state) {
  bool finished = false;
  const Status status =
      FinishInterruptedPack(state.base.filename, state.handle, true, &finished);
  if (status != kOk || !finished) return status;
  return ReloadDataHeader(state);
}

// Reads the records in chunks up to the first deleted one; p gets its place
// as the first progress (read = end when none is deleted).
Status FindFirstDeleted(uint16_t data, const PackShape& shape,
                        const WorkBuffer& work, Progress* p) {
  const uint32_t length = shape.record_length;
  uint32_t at = shape.header_length;
  while (at < shape.end) {
    uint32_t n = (shape.end - at) / length;
    if (n > work.records) n = work.records;
    const Status status = ReadWhole(data, at, work.bytes, n * length);
    if (status != kOk) return status;
    for (uint32_t i = 0; i < n; ++i) {
      if (!Deleted(work.bytes + i * length)) continue;
      at += i * length;
      *p = {1, at, at, (at - shape.header_length) / length, 0};
      return kOk;
    }
    at += n * length;
  }
  *p = {1, shape.end, shape.end, (shape.end - shape.header_length) / length, 0};
  return kOk;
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

  PackShape shape{
      RecordLength(state), HeaderLength(state), static_cast<uint32_t>(end), {}};
  PackedHeader(state, shape.header);
  // A file shorter than its count says is found before anything is moved.
  uint32_t size = 0;
  status = FileSize(state.handle, &size);
  if (status == kOk && size < end) status = ERR_SHORT_READ;
  Progress p{};
  if (status == kOk) status = FindFirstDeleted(state.handle, shape, work, &p);
  PackCopy copy{};
  // Moving starts only where every byte can be written.
  if (status == kOk && p.read < shape.end)
    status = FileCheckRegion(state.handle, p.read, shape.end - p.read);
  if (status == kOk && p.read < shape.end) status = OpenCopy(state, copy);
  if (status == kOk && copy.open) status = StartCopy(copy.handle, shape, p);
  // From here the data file changes; a failure is met by one more try.
  const bool moving = status == kOk;
  uint8_t header[dbf::kHeaderSize];
  if (moving) {
    status = CarryOn(state.handle, copy.handle, shape, work, p, header);
    if (status != kOk)
      status = CarryOn(state.handle, copy.handle, shape, work, p, header);
    if (status == kOk) TakePackedState(state, header, p.write);
  }
  RemoveCopy(copy, moving && status != kOk);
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
  PackShape shape{};
  Progress p{};
  OldCopy old{};
  const bool current = ReadCopy(copy, &shape, &p);
  if (current || ReadOldCopy(copy, &old)) {
    void* block = nullptr;
    const uint32_t piece = current && shape.record_length > kFinishPiece
                               ? shape.record_length
                               : kFinishPiece;
    status = BlockAlloc(ParagraphsFor(piece), &block);
    uint8_t* buffer = static_cast<uint8_t*>(block);
    uint16_t writer = data;
    if (status == kOk && !writable)
      status = FileOpen(name, OPEN_READ_WRITE | SHARE_DENY_NONE, &writer);
    if (status == kOk && current) {
      const WorkBuffer work{buffer, piece / shape.record_length};
      uint8_t header[dbf::kHeaderSize];
      status = CarryOn(writer, copy, shape, work, p, header);
    } else if (status == kOk) {
      status = FinishOldCopy(writer, copy, old, buffer, piece);
    }
    if (!writable && writer != data) (void)FileClose(writer);
    if (block != nullptr) (void)BlockFree(block);
    *finished = status == kOk;
  }
  if (status == kOk) {
    DiscardCopy(copy, copy_name);
  } else {
    (void)FileClose(copy);  // a pack under way: it stays for the next try
  }
  return status;
}

}  // namespace engine
