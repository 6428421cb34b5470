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
// | 20                | 4    | check: Check() over bytes 0-19                |
// | 512 + f x 128     | 4    | file f: its identity (FileIdentity)           |
// | 512 + f x 128 + 4 | 4    | 1: the name is relative to the data file's    |
// |                   |      | folder; 0: as given                           |
// | 512 + f x 128 + 8 | 88   | its name, NUL-terminated                      |
// | 8704 + i x 520    | 4    | image i: the offset of its bytes in the file  |
// | 8704 + i x 520 + 4| 2    | the file it belongs to                        |
// | 8704 + i x 520 + 6| 2    | its length (1 to 512)                         |
// | 8704 + i x 520 + 8| 512  | the old bytes                                 |
//
// The head (bytes 0-23) counts only while its check holds, so a head cut
// short by the program's death counts as none. It is written whole when the
// unit's first range is saved, after that range's slot and file entry; a
// later range goes to its slot (and a new file to its entry) first and then
// the counts and check, one aligned 8-byte word. The journal is written
// through its mapping where the platform gives one; its room is reserved
// ahead in steps, so that a full disk shows before a change starts.
#include "engine/core/unit_journal.h"

#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/core/file_services.h"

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

// FNV-1a over the head's bytes before the check.
uint32_t Check(const uint8_t* head) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < kCheckOffset; ++i) h = (h ^ head[i]) * 16777619u;
  return h;
}

void SetCounts(uint8_t* head, uint32_t images, uint32_t files) {
  Put16(head + kCountsOffset, static_cast<uint16_t>(images));
  Put16(head + kCountsOffset + 2, static_cast<uint16_t>(files));
  Put32(head + kCheckOffset, Check(head));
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

// Writes the entry of file f (open as handle, named name) into the journal.
Status WriteFileEntry(UnitState& unit, uint32_t f, uint16_t handle) {
  uint8_t entry[kFileEntry] = {};
  uint32_t identity = 0;
  Status status = FileIdentity(handle, &identity);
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
  const char* kept = relative ? name + folder : name;
  std::memcpy(entry + 8, kept, strnlen(kept, kMaxFileName));
  return FileWriteViewAt(unit.journal->handle, FileOffset(f), entry,
                         sizeof entry);
}

// The index of handle among the unit's files, entering it (its entry
// written) when new; 8 when the unit cannot take another.
Status UnitFileIndex(UnitState& unit, uint16_t handle, uint32_t* f) {
  for (uint32_t i = 0; i < unit.files; ++i) {
    if (unit.handles[i] == handle) {
      *f = i;
      return kOk;
    }
  }
  if (unit.files == kUnitFiles) return ERR_NOT_ENOUGH_MEMORY;
  const Status status = WriteFileEntry(unit, unit.files, handle);
  if (status != kOk) return status;
  *f = unit.files;
  unit.handles[unit.files++] = handle;
  return kOk;
}

// The handle to write file f of a journal back through: an open of this
// program's of the same file, else an open of its own by name (*own set).
// *handle stays 0xFFFF when the file is gone or is another file now.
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
  const uint32_t identity = Get32(entry);
  for (uint16_t h = 0; h < kOpenFileSlots; ++h) {
    uint32_t other = 0;
    if (h != data && OpenFile(h) != nullptr && FileIdentity(h, &other) == kOk &&
        other == identity) {
      *handle = h;
      return kOk;
    }
  }
  char name[kMaxFileName + kNameRoom] = {};
  size_t at = 0;
  if (Get32(entry + 4) == 1) {
    at = FolderLength(data_name);
    std::memcpy(name, data_name, at);
  }
  std::memcpy(name + at, entry + 8,
              strnlen(reinterpret_cast<char*>(entry + 8), kNameRoom - 1));
  uint16_t opened = 0;
  status = FileOpen(name, OPEN_READ_WRITE | SHARE_DENY_NONE, &opened);
  if (status == ERR_FILE_NOT_FOUND || status == ERR_PATH_NOT_FOUND) return kOk;
  if (status != kOk) return status;
  uint32_t found = 0;
  status = FileIdentity(opened, &found);
  if (status != kOk || found != identity) {
    (void)FileClose(opened);
    return status;
  }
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
      Get32(head + kCheckOffset) != Check(head))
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
  uint8_t slot[kSlotSize];
  for (uint32_t i = 0; i < images && status == kOk; ++i) {
    status =
        FileReadViewAt(journal_handle, SlotOffset(i), slot, kSlotSize, &read);
    if (status == kOk && read < kSlotSize) status = ERR_SHORT_READ;
    if (status != kOk) break;
    const uint32_t f = Get16(slot + 4);
    const uint32_t length = Get16(slot + 6);
    if (f >= files || handles[f] == 0xFFFF || length > kImageBytes) continue;
    status = FileWriteAt(handles[f], Get32(slot), slot + 8, length);
  }
  for (uint32_t f = 0; f < found; ++f) {
    if (own[f]) (void)FileClose(handles[f]);
  }
  if (status != kOk) return status;
  const uint8_t zero[4] = {};
  status = FileWriteViewAt(journal_handle, kLiveOffset, zero, sizeof zero);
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

void BeginUnit(uint16_t data, UnitJournalFile* journal) {
  UnitState& unit = Engine().unit;
  if (unit.active) return;
  if (journal == nullptr || !journal->open || Engine().crash_safety_off) return;
  unit.active = true;
  unit.live = false;
  unit.data = data;
  unit.journal = journal;
  unit.files = 1;
  unit.handles[0] = data;
  unit.images = 0;
}

bool UnitActive() { return Engine().unit.active; }

Status UnitSaveRange(uint16_t handle, uint32_t offset, uint32_t length) {
  UnitState& unit = Engine().unit;
  if (!unit.active) return kOk;
  for (uint32_t i = 0; i < unit.images; ++i) {
    if (unit.saved[i] == offset && unit.handles[unit.saved_file[i]] == handle)
      return kOk;
  }
  // The data file's entry goes before the head that first names any file.
  Status status = unit.live ? kOk : WriteFileEntry(unit, 0, unit.data);
  uint32_t f = 0;
  if (status == kOk && handle != unit.data)
    status = UnitFileIndex(unit, handle, &f);
  if (status != kOk) return status;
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
    std::memset(slot, 0, sizeof slot);
    status = FileReadViewAt(handle, at, slot + 8, part, &read);
    if (status != kOk) return status;
    // Bytes beyond the end of the file read as zeros and go back as such:
    // the file is not cut on a rollback.
    Put32(slot, at);
    Put16(slot + 4, static_cast<uint16_t>(f));
    Put16(slot + 6, static_cast<uint16_t>(part));
    status = FileWriteViewAt(unit.journal->handle, SlotOffset(unit.images + s),
                             slot, 8 + part);
    if (status != kOk) return status;
  }
  uint8_t* head = unit.head;
  const uint32_t images = unit.images + slots;
  if (!unit.live) {
    std::memcpy(head, kMagic, sizeof kMagic);
    Put32(head + kLiveOffset, 1);
    Put32(head + 12, 0);
    SetCounts(head, images, unit.files);
    status = FileWriteViewAt(unit.journal->handle, 0, head, kHeadBytes);
    if (status != kOk) return status;
    unit.live = true;
  } else {
    SetCounts(head, images, unit.files);
    status = FileWriteViewAt(unit.journal->handle, kCountsOffset,
                             head + kCountsOffset, 8);
    if (status != kOk) return status;
  }
  for (uint32_t s = 0; s < slots; ++s) {
    unit.saved[unit.images + s] = offset + s * kImageBytes;
    unit.saved_file[unit.images + s] = static_cast<uint8_t>(f);
  }
  unit.images = images;
  return kOk;
}

uint16_t UnitFileCount() { return Engine().unit.files; }
uint16_t UnitFile(uint16_t i) { return Engine().unit.handles[i]; }

Status EndUnit() {
  UnitState& unit = Engine().unit;
  if (!unit.active) return kOk;
  if (unit.live) {
    const uint8_t zero[4] = {};
    const Status status =
        FileWriteViewAt(unit.journal->handle, kLiveOffset, zero, sizeof zero);
    if (status != kOk) return status;
  }
  unit.active = false;
  unit.live = false;
  unit.journal = nullptr;
  return kOk;
}

}  // namespace engine
