// index_journal.cpp - the index journal's file, its changes and their
// rollback (index_journal.h).
//
// Journal file layout (little-endian):
//
// | offset          | size | contents                                        |
// |-----------------|------|-------------------------------------------------|
// | 0               | 8    | kMagic                                          |
// | 8               | 4    | live mark: 1 while a change is under way        |
// | 12              | 24   | the index's header bytes 0-23 before the change |
// | 36              | 4    | 0, or the index file's length before the change |
// |                 |      | (a rebuild's: the rollback cuts the file to it) |
// | 40              | 2    | images saved in the change                      |
// | 42              | 2    | bytes of parts saved in the change (P)          |
// | 44              | 4    | check: HeadCheck() over bytes 0-43, and on over |
// |                 |      | the P bytes of parts (the last word zero-filled)|
// | 48              | P    | parts: block number (2), offset in the block    |
// |                 |      | (2), length n (2), the n bytes there before the |
// |                 |      | change; one after another, at most 464 bytes    |
// | 512 + i x 516   | 512  | image i: a block as it was before the change    |
// | 512 + i x 516 + 512 | 2 | its block number                               |
// | 512 + i x 516 + 514 | 2 | zero                                           |
//
// The head (bytes 0-47 and the parts) counts only while its check holds, so
// a head cut short by the program's death counts as none. It is written
// whole when a change opens, with the first image already in its slot or
// the first parts in it; a later image goes to its slot (a later part after
// the parts) first and then the counts and check, one aligned word pair; the
// index's header is written before the live mark is cleared. The index is
// never written before the head that covers the write. A rollback writes the
// images back, then the parts from the last to the first: a part saved
// after another of the same block holds bytes the earlier write left. The
// journal is written through its mapping where the platform gives one; its
// room is reserved ahead in steps, so that a full disk shows before a change
// starts.
#include "engine/index/index_journal.h"

#include <algorithm>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/engine_state.h"
#include "engine/core/file_services.h"
#include "engine/core/head_check.h"
#include "engine/core/unit_journal.h"
#include "engine/data/data_file.h"
#include "engine/index/index_format.h"
#include "engine/index/index_state.h"

namespace engine {
namespace {

constexpr char kSuffix[] = "-journal";
constexpr uint8_t kMagic[8] = {'L', 'A', 'I', 'X', 'J', 'R', 'N', '1'};
constexpr uint32_t kLiveOffset = 8;
constexpr uint32_t kHeaderOffset = 12;
constexpr uint32_t kLengthOffset = 36;
constexpr uint32_t kCountOffset = 40;
constexpr uint32_t kCheckOffset = 44;
constexpr uint32_t kHeadBytes = kJournalHeadFields;
constexpr uint32_t kPartsOffset = kJournalHeadFields;
constexpr uint32_t kPartsRoom = kJournalHead - kJournalHeadFields;
constexpr uint32_t kPartFields = 6;  // block, offset, length
constexpr uint32_t kSlotsOffset = 512;
constexpr uint32_t kSlotSize = ix::kBlockSize + 4;
constexpr uint32_t kRoomStep = 32;  // slots reserved at a time
constexpr uint32_t kHeaderBytes = ix::kDynamicHeaderBytes;

uint32_t SlotOffset(uint32_t i) { return kSlotsOffset + i * kSlotSize; }

using le::Get32;
using le::Put32;

uint32_t PartBytes(const uint8_t* head) {
  return le::Get16(head + kCountOffset + 2);
}

// The check of a head image whose parts fit in it.
uint32_t Check(const uint8_t* head) {
  uint32_t h = HeadCheck(head, kCheckOffset / 4);
  const uint32_t parts = PartBytes(head);
  const uint8_t* part = head + kPartsOffset;
  for (uint32_t i = 0; i < parts / 4; ++i)
    h = (h ^ Get32(part + 4 * i)) * 16777619u;
  if (parts % 4 != 0) {
    uint32_t last = 0;
    for (uint32_t i = parts % 4; i-- > 0;)
      last = last << 8 | part[parts / 4 * 4 + i];
    h = (h ^ last) * 16777619u;
  }
  return h;
}

// Sets the counts of a head image and its check.
void SetCounts(uint8_t* head, uint32_t images, uint32_t parts) {
  le::Put16(head + kCountOffset, static_cast<uint16_t>(images));
  le::Put16(head + kCountOffset + 2, static_cast<uint16_t>(parts));
  Put32(head + kCheckOffset, Check(head));
}

// Appends a part to a head image at used: length bytes at offset of block.
uint32_t PutPart(uint8_t* head, uint32_t used, uint16_t block, uint32_t offset,
                 const uint8_t* bytes, uint32_t length) {
  uint8_t* part = head + kPartsOffset + used;
  le::Put16(part, block);
  le::Put16(part + 2, static_cast<uint16_t>(offset));
  le::Put16(part + 4, static_cast<uint16_t>(length));
  std::memcpy(part + kPartFields, bytes, length);
  return used + kPartFields + length;
}

// Makes the journal file hold at least slots image slots.
Status MakeRoom(IndexJournal& journal, uint32_t slots) {
  if (slots <= journal.room) return kOk;
  const uint32_t room = (slots + kRoomStep - 1) / kRoomStep * kRoomStep;
  const Status status = FileReserve(journal.handle, SlotOffset(room));
  if (status != kOk) return status;
  journal.room = room;
  return kOk;
}

// Puts the change a journal records back into the index file (written
// through index_handle) and clears its live mark. A journal whose head is not
// live, not whole, or not a journal's is left alone.
Status RollBack(uint16_t journal_handle, uint16_t index_handle) {
  uint8_t head[kJournalHead];
  uint32_t read = 0;
  Status status = FileReadViewAt(journal_handle, 0, head, kHeadBytes, &read);
  if (status != kOk) return status;
  if (read < kHeadBytes || std::memcmp(head, kMagic, sizeof kMagic) != 0 ||
      Get32(head + kLiveOffset) != 1)
    return kOk;
  const uint32_t parts = PartBytes(head);
  if (parts > kPartsRoom) return kOk;
  if (parts != 0) {
    status = FileReadViewAt(journal_handle, kPartsOffset, head + kPartsOffset,
                            parts, &read);
    if (status != kOk) return status;
    if (read < parts) return kOk;
  }
  if (Get32(head + kCheckOffset) != Check(head)) return kOk;
  const uint32_t count = le::Get16(head + kCountOffset);
  // A count of more images than the file holds is not a journal's, nor are
  // parts that do not lie within the parts' bytes and their blocks.
  uint32_t size = 0;
  status = FileSize(journal_handle, &size);
  if (status != kOk) return status;
  if (SlotOffset(count) > size) return kOk;
  uint16_t part_at[kPartsRoom / kPartFields];
  uint32_t part_count = 0;
  for (uint32_t at = 0; at < parts; ++part_count) {
    const uint8_t* part = head + kPartsOffset + at;
    if (parts - at < kPartFields) return kOk;
    const uint32_t length = le::Get16(part + 4);
    if (length > parts - at - kPartFields ||
        le::Get16(part + 2) + length > ix::kBlockSize)
      return kOk;
    part_at[part_count] = static_cast<uint16_t>(at);
    at += kPartFields + length;
  }
  uint8_t slot[kSlotSize];
  for (uint32_t i = 0; i < count; ++i) {
    status =
        FileReadViewAt(journal_handle, SlotOffset(i), slot, kSlotSize, &read);
    if (status != kOk) return status;
    if (read < kSlotSize) return ERR_SHORT_READ;
    const uint16_t block = ix::Get16(slot + ix::kBlockSize);
    if (block == 0) continue;  // never a node: the header is not journaled
    status =
        FileWriteAt(index_handle, block * ix::kBlockSize, slot, ix::kBlockSize);
    if (status != kOk) return status;
  }
  while (part_count > 0) {
    const uint8_t* part = head + kPartsOffset + part_at[--part_count];
    const uint16_t block = le::Get16(part);
    if (block == 0) continue;
    status =
        FileWriteAt(index_handle, block * ix::kBlockSize + le::Get16(part + 2),
                    part + kPartFields, le::Get16(part + 4));
    if (status != kOk) return status;
  }
  status = FileWriteAt(index_handle, 0, head + kHeaderOffset, kHeaderBytes);
  const uint32_t length = Get32(head + kLengthOffset);
  if (status == kOk && length != 0) {
    // A rebuild's: the blocks it wrote behind the old tree go too.
    status = FileSize(index_handle, &size);
    if (status == kOk && size > length)
      status = FileWriteAt(index_handle, length, head, 0);
  }
  if (status != kOk) return status;
  const uint8_t zero[4] = {};
  status = FileWriteViewAt(journal_handle, kLiveOffset, zero, sizeof zero);
  return status == kOk ? FileSendCompanion(journal_handle) : status;
}

// Opens the change: the head, live, with images images already in their
// slots or parts bytes of parts in the head image (and the file's length to
// cut back to, or 0); lists the index for the end of the request.
Status Begin(IndexState& index, uint32_t images, uint32_t length = 0,
             uint32_t parts = 0) {
  IndexJournal& journal = index.journal;
  journal.images = 0;
  journal.part_bytes = 0;
  journal.whole_tree = false;
  uint8_t* head = journal.head;
  std::memcpy(head, kMagic, sizeof kMagic);
  Put32(head + kLiveOffset, 1);
  std::memcpy(head + kHeaderOffset, journal.disk_header, kHeaderBytes);
  Put32(head + kLengthOffset, length);
  SetCounts(head, images, parts);
  Status status = MakeRoom(journal, 1);
  if (status == kOk)
    status = FileWriteViewAt(journal.handle, 0, head, kHeadBytes + parts);
  if (status == kOk) status = FileSendCompanion(journal.handle);
  if (status != kOk) return status;
  journal.live = true;
  journal.part_bytes = static_cast<uint16_t>(parts);
  EngineState& engine = Engine();
  for (uint16_t i = 0; i < engine.live_journal_count; ++i) {
    if (engine.live_journals[i] == index.handle) return kOk;
  }
  engine.live_journals[engine.live_journal_count++] = index.handle;
  engine.commit_journals = CommitLiveJournals;
  return kOk;
}

// Clears the live mark after the header reached the file.
void End(IndexState& index) {
  IndexJournal& journal = index.journal;
  if (!journal.live) return;
  // A mark that cannot be cleared keeps the change open: a rollback then
  // gives the tree before it, which is whole too.
  // Sent to a remote file's server before the lock is given back: the next
  // holder must not find the change live.
  const uint8_t zero[4] = {};
  if (FileWriteViewAt(journal.handle, kLiveOffset, zero, sizeof zero) == kOk &&
      FileSendCompanion(journal.handle) == kOk)
    journal.live = false;
}

// Whether block needs no image in the change: unused in the tree before it,
// or saved whole already.
bool NeedsNoImage(const IndexJournal& journal, uint16_t block) {
  return block >= ix::NextBlock(journal.disk_header) ||
         (journal.live &&
          (journal.whole_tree ||
           std::find(journal.blocks, journal.blocks + journal.images, block) !=
               journal.blocks + journal.images));
}

// In a unit: the unit's journal keeps the header bytes the commit
// overwrites and the old bytes 0 .. length - 1 of a block of the tree before
// the unit.
Status JournalInUnit(IndexState& index, uint16_t block, uint32_t length) {
  Status status =
      UnitJoin(index.handle, 0, index.journal.disk_header, kHeaderBytes);
  if (status == kOk && block < ix::NextBlock(index.journal.disk_header))
    status = UnitSaveRange(index.handle, block * ix::kBlockSize, length);
  return status;
}

}  // namespace

Status OpenJournal(IndexState& index, const char* name, bool for_writing,
                   bool* alone_out) {
  index.journal = IndexJournal{};
  *alone_out = false;
  if (Engine().crash_safety_off) return kOk;
  char journal_name[kCompanionNameCapacity];
  CompanionName(name, kSuffix, journal_name);
  uint16_t handle = 0;
  bool alone = false;
  Status status = FileOpenCompanion(journal_name, for_writing, &handle, &alone);
  // A reader that finds no journal it may open has nothing to roll back.
  if (status != kOk) return for_writing ? status : kOk;
  if (alone) {
    uint16_t writer = index.handle;
    // A reader rolls back through an open of its own for writing; when it
    // cannot have one, the index stays as it is until a writer comes.
    const bool own_open =
        !for_writing &&
        FileOpen(name, OPEN_READ_WRITE | SHARE_DENY_NONE, &writer) == kOk;
    if (for_writing || own_open) status = RollBack(handle, writer);
    if (own_open) (void)FileClose(writer);
    if (status == kOk) status = FileShareCompanion(handle);
    if (status != kOk) {
      (void)FileCloseCompanion(handle, journal_name);
      return status;
    }
  }
  index.journal.open = true;
  index.journal.handle = handle;
  *alone_out = alone;
  return kOk;
}

void CloseJournal(IndexState& index) {
  if (!index.journal.open) return;
  char journal_name[kCompanionNameCapacity];
  CompanionName(index.base.filename, kSuffix, journal_name);
  // The last program to close the index is alone with the journal: a change
  // live in it is a dead program's (this program's own change is complete
  // once the close wrote the header), rolled back before the file goes.
  bool alone = false;
  if (!index.journal.live &&
      FileHoldCompanionAlone(index.journal.handle, &alone) == kOk && alone &&
      RollBack(index.journal.handle, index.handle) != kOk) {
    (void)FileClose(index.journal.handle);  // the journal stays for the next
    index.journal.open = false;
    return;
  }
  (void)FileCloseCompanion(index.journal.handle, journal_name);
  index.journal.open = false;
}

Status JournalBlock(IndexState& index, uint16_t block) {
  IndexJournal& journal = index.journal;
  if (UnitActive()) return JournalInUnit(index, block, ix::kBlockSize);
  if (!journal.open) return kOk;
  if (NeedsNoImage(journal, block)) {
    // Unused in the tree before the change (or saved): no image, but the
    // change must be open before the index is written.
    return journal.live ? kOk : Begin(index, 0);
  }
  const uint32_t i = journal.live ? journal.images : 0;
  if (i == kJournalImages) return ERR_NOT_ENOUGH_MEMORY;
  uint8_t slot[kSlotSize];
  uint32_t read = 0;
  Status status = FileReadViewAt(index.handle, block * ix::kBlockSize, slot,
                                 ix::kBlockSize, &read);
  if (status != kOk) return status;
  if (read < ix::kBlockSize) return ERR_SHORT_READ;
  ix::Put16(slot + ix::kBlockSize, block);
  ix::Put16(slot + ix::kBlockSize + 2, 0);
  status = MakeRoom(journal, i + 1);
  if (status == kOk)
    status = FileWriteViewAt(journal.handle, SlotOffset(i), slot, kSlotSize);
  if (status == kOk) {
    if (!journal.live) {
      status = Begin(index, 1);
    } else {
      SetCounts(journal.head, i + 1, journal.part_bytes);
      status = FileWriteViewAt(journal.handle, kCountOffset,
                               journal.head + kCountOffset, 8);
      // On a remote file the image reaches the server before the block is
      // overwritten (Begin sends the head).
      if (status == kOk) status = FileSendCompanion(journal.handle);
    }
  }
  if (status != kOk) return status;
  journal.blocks[i] = block;
  journal.images = static_cast<uint16_t>(i + 1);
  return kOk;
}

Status JournalBlockPart(IndexState& index, uint16_t block, uint8_t old_first,
                        uint32_t offset, const uint8_t* old, uint32_t length) {
  IndexJournal& journal = index.journal;
  // The bytes past the part are the same before and after the write.
  if (UnitActive()) return JournalInUnit(index, block, offset + length);
  const uint32_t used = journal.live ? journal.part_bytes : 0;
  if (!journal.open || NeedsNoImage(journal, block) ||
      used + 2 * kPartFields + 1 + length > kPartsRoom)
    return JournalBlock(index, block);
  uint8_t* head = journal.head;
  uint32_t parts = PutPart(head, used, block, 0, &old_first, 1);
  parts = PutPart(head, parts, block, offset, old, length);
  if (!journal.live) return Begin(index, 0, 0, parts);
  SetCounts(head, journal.images, parts);
  Status status = FileWriteViewAt(journal.handle, kPartsOffset + used,
                                  head + kPartsOffset + used, parts - used);
  if (status == kOk)
    status =
        FileWriteViewAt(journal.handle, kCountOffset, head + kCountOffset, 8);
  if (status == kOk) status = FileSendCompanion(journal.handle);
  if (status != kOk) return status;
  journal.part_bytes = static_cast<uint16_t>(parts);
  return kOk;
}

Status JournalWholeTree(IndexState& index) {
  IndexJournal& journal = index.journal;
  if (!journal.open) return kOk;
  Status status = CommitJournal(index);
  uint32_t length = 0;
  if (status == kOk) status = FileSize(index.handle, &length);
  const uint32_t blocks = ix::NextBlock(journal.disk_header) - 1u;
  if (status == kOk) status = MakeRoom(journal, blocks == 0 ? 1 : blocks);
  constexpr uint32_t kBatch = 16;
  uint8_t batch[kBatch * ix::kBlockSize];
  uint8_t slot[kSlotSize];
  for (uint32_t first = 0; first < blocks && status == kOk; first += kBatch) {
    const uint32_t count = blocks - first < kBatch ? blocks - first : kBatch;
    uint32_t read = 0;
    status = FileReadAt(index.handle, (first + 1) * ix::kBlockSize, batch,
                        count * ix::kBlockSize, &read);
    if (status == kOk && read < count * ix::kBlockSize) status = ERR_SHORT_READ;
    for (uint32_t i = 0; i < count && status == kOk; ++i) {
      std::memcpy(slot, batch + i * ix::kBlockSize, ix::kBlockSize);
      ix::Put16(slot + ix::kBlockSize, static_cast<uint16_t>(first + i + 1));
      ix::Put16(slot + ix::kBlockSize + 2, 0);
      status = FileWriteViewAt(journal.handle, SlotOffset(first + i), slot,
                               kSlotSize);
    }
  }
  if (status == kOk) status = Begin(index, blocks, length == 0 ? 1 : length);
  if (status != kOk) return status;
  journal.whole_tree = true;
  return kOk;
}

Status RollBackChange(IndexState& index) {
  IndexJournal& journal = index.journal;
  if (!journal.live) return kOk;
  const Status status = RollBack(journal.handle, index.handle);
  if (status != kOk) return status;
  journal.live = false;
  journal.whole_tree = false;
  std::memcpy(index.header, journal.disk_header, kHeaderBytes);
  index.buffered_node = 0;
  index.path_stale = 1;
  return kOk;
}

Status CommitJournal(IndexState& index) {
  if (!index.journal.live) return kOk;
  Status status = BeforeHeaderWrite(index);
  if (status == kOk)
    status = FileWriteViewAt(index.handle, 0, index.header, kHeaderBytes);
  if (status != kOk) return status;
  HeaderWritten(index);
  return kOk;
}

Status BeforeHeaderWrite(IndexState& index) {
  DataFileState* data = nullptr;
  if (!index.journal.live || LookupDataFile(index.data_handle, &data) != kOk)
    return kOk;
  return SyncRecordCount(*data);
}

void HeaderWritten(IndexState& index) {
  std::memcpy(index.journal.disk_header, index.header, kHeaderBytes);
  End(index);
}

void HeaderRead(IndexState& index) {
  std::memcpy(index.journal.disk_header, index.header, kHeaderBytes);
}

// The commit of the unit (index_journal.h, CommitLiveJournals).
void CommitUnitOfRequest() {
  if (!UnitActive()) return;
  Status status = kOk;
  for (uint16_t i = 1; i < UnitFileCount() && status == kOk; ++i) {
    FileControlBlock* block = OpenFile(UnitFile(i));
    if (block == nullptr || block->kind == kKindData) continue;
    IndexState& index = *reinterpret_cast<IndexState*>(block);
    if (std::memcmp(index.header, index.journal.disk_header, kHeaderBytes) == 0)
      continue;
    status = UnitMakeLive();
    if (status == kOk)
      status = FileWriteViewAt(index.handle, 0, index.header, kHeaderBytes);
    if (status == kOk)
      std::memcpy(index.journal.disk_header, index.header, kHeaderBytes);
  }
  DataFileState* data = nullptr;
  if (status == kOk && LookupDataFile(UnitFile(0), &data) == kOk)
    status = SyncRecordCount(*data);
  // A unit that cannot be committed stays live: the next request's changes
  // join it, and a rollback gives the files before it.
  if (status == kOk) (void)EndUnit();
}

void BeginRequestUnit(DataFileState& data) {
  BeginDataUnit(data);
  if (UnitActive()) Engine().commit_journals = CommitLiveJournals;
}

void CommitLiveJournals() {
  CommitUnitOfRequest();
  EngineState& engine = Engine();
  uint16_t kept = 0;
  for (uint16_t i = 0; i < engine.live_journal_count; ++i) {
    const uint16_t handle = engine.live_journals[i];
    FileControlBlock* block = OpenFile(handle);
    if (block == nullptr || block->kind == kKindData) continue;
    IndexState& index = *reinterpret_cast<IndexState*>(block);
    (void)CommitJournal(index);
    // One that could not be committed stays listed for the next request.
    if (index.journal.live) engine.live_journals[kept++] = handle;
  }
  engine.live_journal_count = kept;
  if (kept == 0 && !UnitActive()) engine.commit_journals = nullptr;
}

Status RecoverLockedIndex(IndexState& index) {
  if (!index.journal.open || index.journal.live) return kOk;
  return RollBack(index.journal.handle, index.handle);
}

}  // namespace engine
