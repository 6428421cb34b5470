// unit_journal.cpp - the unit journal's file, the ranges of a unit and their
// rollback (unit_journal.h).
//
// Journal file layout (little-endian):
//
// | offset            | size | contents                                      |
// |-------------------|------|-----------------------------------------------|
// | 0                 | 8    | kMagic                                        |
// | 8                 | 4    | live mark: 1 while a unit is under way        |
// | 12                | 4    | zero                                          |
// | 16                | 2    | images saved in the unit                      |
// | 18                | 2    | files named in the unit                       |
// | 20                | 4    | check: Check() of bytes 0-19                  |
// | 512 + f x 128     | 4    | file f: its identity (FileIdentity)           |
// | 512 + f x 128 + 4 | 4    | 1: the name is relative to the data file's    |
// |                   |      | folder; 0: as given                           |
// | 512 + f x 128 + 8 | 88   | its name, NUL-terminated                      |
// | 512 + f x 128 + 96| 4    | the offset of its kept bytes                  |
// | 512 + f x 128 +100| 2    | their length (0 to 24)                        |
// | 512 + f x 128 +104| 24   | its kept bytes as they were before the unit:  |
// |                   |      | what the commit overwrites (a header, a count)|
// | 8704 + i x 520    | 4    | image i: the offset of its bytes in the file  |
// | 8704 + i x 520 + 4| 2    | the file it belongs to                        |
// | 8704 + i x 520 + 6| 2    | its length (1 to 512)                         |
// | 8704 + i x 520 + 8| 512  | the old bytes                                 |
//
// The head (bytes 0-23) counts only while its check holds, so a head cut
// short by the program's death counts as none. It is written whole when the
// unit's first range is saved (or its commit begins), after that range's
// slot and the entries of the files joined so far; a later range goes to
// its slot (and a file joining later to its entry) first and then the
// counts and check, one aligned 8-byte word. The journal is written
// through its mapping where the platform gives one; its room is reserved
// ahead in steps, so that a full disk shows before a change starts.
#include "engine/core/unit_journal.h"

#include <algorithm>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/core/file_services.h"
#include "engine/core/head_check.h"

namespace engine {
namespace {

constexpr char kSuffix[] = "-unit";
constexpr uint8_t kMagic[8] = {'L', 'A', 'I', 'U', 'N', 'I', 'T', '1'};
constexpr uint32_t kLiveOffset = 8;
constexpr uint32_t kCountsOffset = 16;
constexpr uint32_t kCheckOffset = 20;
constexpr uint32_t kHeadBytes = 24;
constexpr uint32_t kFilesOffset = 512;
constexpr uint32_t kFileEntry = 128;
constexpr uint32_t kNameRoom = 88;
constexpr uint32_t kKeptOffsetAt = kUnitEntryName;
constexpr uint32_t kKeptLengthAt = 100;
constexpr uint32_t kKeptAt = 104;
constexpr uint32_t kSlotsOffset = kFilesOffset + kUnitFiles * kFileEntry;
constexpr uint32_t kImageBytes = 512;
constexpr uint32_t kSlotSize = kImageBytes + 8;
constexpr uint32_t kRoomStep = 32;  // slots reserved at a time

static_assert(kNameRoom > kMaxFileName);

uint32_t SlotOffset(uint32_t i) { return kSlotsOffset + i * kSlotSize; }
uint32_t FileOffset(uint32_t f) { return kFilesOffset + f * kFileEntry; }

using le::Get16;
using le::Get32;
using le::Put16;
using le::Put32;

// The check of a head: HeadCheck over bytes 0-15, which stay as they are
// through a unit, mixed with the counts, which change at every range.
uint32_t FixedCheck(const uint8_t* head) {
  return HeadCheck(head, kCountsOffset / 4);
}
uint32_t Check(uint32_t fixed, const uint8_t* head) {
  return fixed ^ (Get32(head + kCountsOffset) * 0x9E3779B1u);
}

void SetCounts(uint8_t* head, uint32_t fixed, uint32_t images, uint32_t files) {
  Put16(head + kCountsOffset, static_cast<uint16_t>(images));
  Put16(head + kCountsOffset + 2, static_cast<uint16_t>(files));
  Put32(head + kCheckOffset, Check(fixed, head));
}

// The length of the folder part of name (up to and with its last separator).
size_t FolderLength(const char* name) {
  size_t folder = 0;
  for (size_t i = 0; name[i] != '\0' && i < kMaxFileName; ++i) {
    if (name[i] == '\\' || name[i] == '/') folder = i + 1;
  }
  return folder;
}

Status MakeRoom(UnitJournalFile& journal, uint32_t slots) {
  if (slots <= journal.room) return kOk;
  const uint32_t room = (slots + kRoomStep - 1) / kRoomStep * kRoomStep;
  const Status status = FileReserve(journal.handle, SlotOffset(room));
  if (status != kOk) return status;
  journal.room = room;
  return kOk;
}

// The identity of the file open under handle in the engine's table.
Status IdentityOf(UnitState& unit, uint16_t handle, uint32_t* identity) {
  if (handle < kOpenFileSlots && unit.identity_known[handle]) {
    *identity = unit.identity[handle];
    return kOk;
  }
  const Status status = FileIdentity(handle, identity);
  if (status != kOk || handle >= kOpenFileSlots) return status;
  unit.identity[handle] = *identity;
  unit.identity_known[handle] = true;
  return kOk;
}

// Fills entry (kFileEntry bytes, zeros) with the entry of file f (open as
// handle).
Status MakeFileEntry(UnitState& unit, uint32_t f, uint16_t handle,
                     uint8_t* entry) {
  const bool known = handle < kOpenFileSlots &&
                     unit.named[handle] == unit.data + 1u &&
                     unit.named_at[handle] == unit.opens;
  if (known) {
    std::memcpy(entry, unit.named_entry[handle], kKeptOffsetAt);
  } else {
    uint32_t identity = 0;
    const Status status = IdentityOf(unit, handle, &identity);
    if (status != kOk) return status;
    const FileControlBlock* block = OpenFile(handle);
    const FileControlBlock* data = OpenFile(unit.data);
    if (block == nullptr || data == nullptr) return ERR_HANDLE_NOT_OPEN;
    const char* name = block->filename;
    const size_t folder = FolderLength(name);
    const bool relative = folder == FolderLength(data->filename) &&
                          std::memcmp(name, data->filename, folder) == 0;
    Put32(entry, identity);
    Put32(entry + 4, relative ? 1 : 0);
    const char* kept_name = relative ? name + folder : name;
    std::memcpy(entry + 8, kept_name, strnlen(kept_name, kMaxFileName));
    if (handle < kOpenFileSlots) {
      std::memcpy(unit.named_entry[handle], entry, kKeptOffsetAt);
      unit.named[handle] = static_cast<uint16_t>(unit.data + 1u);
      unit.named_at[handle] = unit.opens;
    }
  }
  Put32(entry + kKeptOffsetAt, unit.kept_offset[f]);
  Put16(entry + kKeptLengthAt, unit.kept_length[f]);
  std::memcpy(entry + kKeptAt, unit.kept[f], unit.kept_length[f]);
  return kOk;
}

// Writes the entry of file f (open as handle) into the journal.
Status WriteFileEntry(UnitState& unit, uint32_t f, uint16_t handle) {
  uint8_t entry[kFileEntry] = {};
  const Status status = MakeFileEntry(unit, f, handle, entry);
  if (status != kOk) return status;
  return FileWriteViewAt(unit.journal->handle, FileOffset(f), entry,
                         sizeof entry);
}

Status WriteCounts(UnitState& unit) {
  SetCounts(unit.head, unit.fixed_check, unit.images, unit.files);
  return FileWriteViewAt(unit.journal->handle, kCountsOffset,
                         unit.head + kCountsOffset, 8);
}

// The entries of every file joined so far (one write), then the head: the
// unit is live.
Status GoLive(UnitState& unit) {
  uint8_t entries[kUnitFiles * kFileEntry];
  const uint32_t bytes = unit.files * kFileEntry;
  std::memset(entries, 0, bytes);
  Status status = kOk;
  for (uint32_t f = 0; f < unit.files && status == kOk; ++f)
    status = MakeFileEntry(unit, f, unit.handles[f], entries + f * kFileEntry);
  if (status == kOk)
    status =
        FileWriteViewAt(unit.journal->handle, FileOffset(0), entries, bytes);
  if (status != kOk) return status;
  uint8_t* head = unit.head;
  std::memcpy(head, kMagic, sizeof kMagic);
  Put32(head + kLiveOffset, 1);
  Put32(head + 12, 0);
  unit.fixed_check = FixedCheck(head);
  SetCounts(head, unit.fixed_check, unit.images, unit.files);
  status = FileWriteViewAt(unit.journal->handle, 0, head, kHeadBytes);
  if (status == kOk) unit.live = true;
  return status;
}

// The handle to write file f of a journal back through: an open of this
// program's of the same file (the same identity, or the same name: files on
// another machine have other identities there), else an open of its own by
// name (*own set). *handle stays 0xFFFF when the file is gone.
Status FindFile(uint16_t journal_handle, uint32_t f, uint16_t data,
                const char* data_name, uint16_t* handle, bool* own) {
  *handle = 0xFFFF;
  *own = false;
  uint8_t entry[kFileEntry];
  uint32_t read = 0;
  Status status =
      FileReadViewAt(journal_handle, FileOffset(f), entry, sizeof entry, &read);
  if (status != kOk) return status;
  if (read < sizeof entry) return ERR_SHORT_READ;
  if (f == 0) {
    *handle = data;
    return kOk;
  }
  char name[kMaxFileName + kNameRoom] = {};
  size_t at = 0;
  if (Get32(entry + 4) == 1) {
    at = FolderLength(data_name);
    std::memcpy(name, data_name, at);
  }
  std::memcpy(name + at, entry + 8,
              strnlen(reinterpret_cast<char*>(entry + 8), kNameRoom - 1));
  const uint32_t identity = Get32(entry);
  for (uint16_t h = 0; h < kOpenFileSlots; ++h) {
    const FileControlBlock* block = OpenFile(h);
    uint32_t other = 0;
    if (h != data && block != nullptr &&
        ((IdentityOf(Engine().unit, h, &other) == kOk && other == identity) ||
         std::strncmp(block->filename, name, kMaxFileName) == 0)) {
      *handle = h;
      return kOk;
    }
  }
  uint16_t opened = 0;
  status = FileOpen(name, OPEN_READ_WRITE | SHARE_DENY_NONE, &opened);
  if (status == ERR_FILE_NOT_FOUND || status == ERR_PATH_NOT_FOUND) return kOk;
  if (status != kOk) return status;
  *handle = opened;
  *own = true;
  return kOk;
}

// Puts a dead unit back into its files (the data file written through data)
// and clears the live mark. A journal whose head is not live, not whole, or
// not a journal's is left alone.
Status RollBack(uint16_t journal_handle, uint16_t data, const char* data_name,
                bool* rolled_back) {
  *rolled_back = false;
  uint8_t head[kHeadBytes];
  uint32_t read = 0;
  Status status = FileReadViewAt(journal_handle, 0, head, sizeof head, &read);
  if (status != kOk) return status;
  if (read < sizeof head || std::memcmp(head, kMagic, sizeof kMagic) != 0 ||
      Get32(head + kLiveOffset) != 1 ||
      Get32(head + kCheckOffset) != Check(FixedCheck(head), head))
    return kOk;
  const uint32_t images = Get16(head + kCountsOffset);
  const uint32_t files = Get16(head + kCountsOffset + 2);
  if (files > kUnitFiles || images > kUnitImages) return kOk;
  uint16_t handles[kUnitFiles];
  bool own[kUnitFiles] = {};
  uint32_t found = 0;
  for (; found < files && status == kOk; ++found)
    status = FindFile(journal_handle, found, data, data_name, &handles[found],
                      &own[found]);
  // The last saved first: a range saved again holds what an earlier write
  // left, which the earlier save puts back after it.
  uint8_t slot[kSlotSize];
  for (uint32_t i = images; i-- > 0 && status == kOk;) {
    status =
        FileReadViewAt(journal_handle, SlotOffset(i), slot, kSlotSize, &read);
    if (status == kOk && read < kSlotSize) status = ERR_SHORT_READ;
    if (status != kOk) break;
    const uint32_t f = Get16(slot + 4);
    const uint32_t length = Get16(slot + 6);
    if (f >= files || handles[f] == 0xFFFF || length > kImageBytes) continue;
    status = FileWriteAt(handles[f], Get32(slot), slot + 8, length);
  }
  // The kept bytes last: the commit wrote them first.
  uint8_t entry[kFileEntry];
  for (uint32_t f = 0; f < files && status == kOk; ++f) {
    if (handles[f] == 0xFFFF) continue;
    status = FileReadViewAt(journal_handle, FileOffset(f), entry, sizeof entry,
                            &read);
    if (status == kOk && read < sizeof entry) status = ERR_SHORT_READ;
    const uint32_t length = Get16(entry + kKeptLengthAt);
    if (status == kOk && length != 0 && length <= kFileEntry - kKeptAt)
      status = FileWriteAt(handles[f], Get32(entry + kKeptOffsetAt),
                           entry + kKeptAt, length);
  }
  for (uint32_t f = 0; f < found; ++f) {
    if (own[f]) (void)FileClose(handles[f]);
  }
  if (status != kOk) return status;
  const uint8_t zero[4] = {};
  status = FileWriteViewAt(journal_handle, kLiveOffset, zero, sizeof zero);
  if (status == kOk) status = FileSendCompanion(journal_handle);
  if (status == kOk) *rolled_back = true;
  return status;
}

// RollBack through data, or through an open of the data file's own for
// writing when data is for reading only (for_writing false). A reader that
// cannot have one leaves the files as they are until a writer comes.
Status RollBackThrough(uint16_t journal_handle, uint16_t data, bool for_writing,
                       const char* name, bool* rolled_back) {
  *rolled_back = false;
  if (for_writing) return RollBack(journal_handle, data, name, rolled_back);
  uint16_t writer = 0;
  if (FileOpen(name, OPEN_READ_WRITE | SHARE_DENY_NONE, &writer) != kOk)
    return kOk;
  const Status status = RollBack(journal_handle, writer, name, rolled_back);
  (void)FileClose(writer);
  return status;
}

}  // namespace

Status OpenUnitJournal(const char* name, uint16_t data, bool for_writing,
                       UnitJournalFile* journal, bool* alone) {
  *journal = UnitJournalFile{};
  *alone = false;
  if (Engine().crash_safety_off) return kOk;
  char journal_name[kCompanionNameCapacity];
  CompanionName(name, kSuffix, journal_name);
  uint16_t handle = 0;
  Status status = FileOpenCompanion(journal_name, for_writing, &handle, alone);
  if (status != kOk) {
    *alone = false;
    return for_writing ? status : kOk;
  }
  if (*alone) {
    bool rolled_back = false;
    status = RollBackThrough(handle, data, for_writing, name, &rolled_back);
    if (status != kOk) {
      (void)FileCloseCompanion(handle, journal_name);
      *alone = false;
      return status;
    }
  }
  // Units are written under the data file's whole lock only.
  status = FileGuardCompanion(handle, data);
  if (status != kOk) {
    (void)FileCloseCompanion(handle, journal_name);
    *alone = false;
    return status;
  }
  journal->open = true;
  journal->handle = handle;
  return kOk;
}

Status ShareUnitJournal(UnitJournalFile& journal) {
  return journal.open ? FileShareCompanion(journal.handle) : kOk;
}

void CloseUnitJournal(UnitJournalFile& journal, const char* name,
                      uint16_t data) {
  if (!journal.open) return;
  char journal_name[kCompanionNameCapacity];
  CompanionName(name, kSuffix, journal_name);
  UnitState& unit = Engine().unit;
  bool alone = false;
  bool rolled_back = false;
  const bool ours = unit.live && unit.journal == &journal;
  if (!ours && FileHoldCompanionAlone(journal.handle, &alone) == kOk && alone &&
      RollBack(journal.handle, data, name, &rolled_back) != kOk) {
    (void)FileClose(journal.handle);  // the journal stays for the next
    journal.open = false;
    return;
  }
  if (unit.journal == &journal) {
    unit.active = false;
    unit.live = false;
    unit.journal = nullptr;
  }
  (void)FileCloseCompanion(journal.handle, journal_name);
  journal.open = false;
}

Status RecoverLockedUnit(UnitJournalFile& journal, const char* name,
                         uint16_t data, bool* rolled_back) {
  *rolled_back = false;
  if (!journal.open || Engine().unit.live) return kOk;
  return RollBack(journal.handle, data, name, rolled_back);
}

void BeginUnit(uint16_t data, UnitJournalFile* journal, uint32_t kept_offset,
               const uint8_t* kept, uint32_t kept_length) {
  UnitState& unit = Engine().unit;
  if (unit.active) return;
  if (journal == nullptr || !journal->open || Engine().crash_safety_off) return;
  unit.active = true;
  unit.live = false;
  unit.data = data;
  unit.journal = journal;
  unit.files = 1;
  unit.handles[0] = data;
  unit.kept_offset[0] = kept_offset;
  unit.kept_length[0] = static_cast<uint8_t>(kept_length);
  std::memcpy(unit.kept[0], kept, kept_length);
  unit.images = 0;
}

namespace {

// UnitJoin; the new entry is sent to a remote journal's server at once when
// send is set (else by the caller, before any byte of the file is written).
Status JoinFile(uint16_t handle, uint32_t kept_offset, const uint8_t* kept,
                uint32_t kept_length, bool send) {
  UnitState& unit = Engine().unit;
  if (!unit.active) return kOk;
  for (uint32_t i = 0; i < unit.files; ++i) {
    if (unit.handles[i] == handle) return kOk;
  }
  if (unit.files == kUnitFiles || kept_length > kUnitKept)
    return ERR_NOT_ENOUGH_MEMORY;
  const uint32_t f = unit.files;
  unit.handles[f] = handle;
  unit.kept_offset[f] = kept_offset;
  unit.kept_length[f] = static_cast<uint8_t>(kept_length);
  if (kept_length != 0) std::memcpy(unit.kept[f], kept, kept_length);
  if (!unit.live) {
    unit.files = static_cast<uint16_t>(f + 1);
    return kOk;
  }
  Status status = WriteFileEntry(unit, f, handle);
  if (status != kOk) return status;
  unit.files = static_cast<uint16_t>(f + 1);
  status = WriteCounts(unit);
  if (status == kOk && send) status = FileSendCompanion(unit.journal->handle);
  if (status != kOk) unit.files = static_cast<uint16_t>(f);
  return status;
}

}  // namespace

Status UnitJoin(uint16_t handle, uint32_t kept_offset, const uint8_t* kept,
                uint32_t kept_length) {
  return JoinFile(handle, kept_offset, kept, kept_length, true);
}

Status UnitMakeLive() {
  UnitState& unit = Engine().unit;
  if (!unit.active || unit.live) return kOk;
  const Status status = GoLive(unit);
  return status == kOk ? FileSendCompanion(unit.journal->handle) : status;
}

bool UnitActive() { return Engine().unit.active; }

Status UnitSaveRange(uint16_t handle, uint32_t offset, uint32_t length) {
  UnitState& unit = Engine().unit;
  if (!unit.active) return kOk;
  for (uint32_t i = 0; i < unit.images; ++i) {
    if (unit.saved[i] == offset && unit.saved_length[i] >= length &&
        unit.handles[unit.saved_file[i]] == handle)
      return kOk;
  }
  // The entry goes to the server with the range's slot, below.
  Status status = JoinFile(handle, 0, nullptr, 0, false);
  if (status != kOk) return status;
  uint32_t f = 0;
  while (unit.handles[f] != handle) ++f;
  const uint32_t slots = (length + kImageBytes - 1) / kImageBytes;
  if (unit.images + slots > kUnitImages) return ERR_NOT_ENOUGH_MEMORY;
  status = MakeRoom(*unit.journal, unit.images + slots);
  if (status != kOk) return status;
  uint8_t slot[kSlotSize];
  for (uint32_t s = 0; s < slots; ++s) {
    const uint32_t at = offset + s * kImageBytes;
    const uint32_t part = length - s * kImageBytes < kImageBytes
                              ? length - s * kImageBytes
                              : kImageBytes;
    uint32_t read = 0;
    status = FileReadViewAt(handle, at, slot + 8, part, &read);
    if (status != kOk) return status;
    // Bytes beyond the end of the file read as zeros and go back as such:
    // the file is not cut on a rollback.
    std::memset(slot + 8 + read, 0, part - read);
    Put32(slot, at);
    Put16(slot + 4, static_cast<uint16_t>(f));
    Put16(slot + 6, static_cast<uint16_t>(part));
    status = FileWriteViewAt(unit.journal->handle, SlotOffset(unit.images + s),
                             slot, 8 + part);
    if (status != kOk) return status;
  }
  const uint32_t before = unit.images;
  unit.images = before + slots;
  status = unit.live ? WriteCounts(unit) : GoLive(unit);
  // On a remote file the journal reaches the server before the range is
  // overwritten: the next holder of the lock reads it there.
  if (status == kOk) status = FileSendCompanion(unit.journal->handle);
  if (status != kOk) {
    unit.images = before;
    return status;
  }
  for (uint32_t s = 0; s < slots; ++s) {
    unit.saved[before + s] = offset + s * kImageBytes;
    unit.saved_file[before + s] = static_cast<uint8_t>(f);
    unit.saved_length[before + s] =
        static_cast<uint16_t>(std::min(length - s * kImageBytes, kImageBytes));
  }
  return kOk;
}

uint16_t UnitFileCount() { return Engine().unit.files; }
uint16_t UnitFile(uint16_t i) { return Engine().unit.handles[i]; }

Status EndUnit() {
  UnitState& unit = Engine().unit;
  if (!unit.active) return kOk;
  if (unit.live) {
    const uint8_t zero[4] = {};
    // Sent to a remote file's server before the lock is given back: the
    // next holder must not find the unit live.
    Status status =
        FileWriteViewAt(unit.journal->handle, kLiveOffset, zero, sizeof zero);
    if (status == kOk) status = FileSendCompanion(unit.journal->handle);
    if (status != kOk) return status;
  }
  unit.active = false;
  unit.live = false;
  unit.journal = nullptr;
  return kOk;
}

}  // namespace engine
