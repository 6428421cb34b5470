// unit_journal.h - the rollback journal that makes what one request does to
// a data file and to every index of a chain one unit: after a kill the next
// program finds all of it or none of it.
//
// The journal is a companion of the data file, NAME-unit, shared by every
// program that has the data file open. It knows files only as byte ranges:
// the layers above say which ranges a change is about to overwrite, and the
// journal keeps their old bytes. A unit:
//  1. BeginUnit names the data file whose journal holds the unit;
//  2. a file the unit reaches joins it (UnitJoin), naming the few bytes
//     its commit overwrites (an index's header bytes 0-23, the data file's
//     record count): its entry in the journal names it (identity and name)
//     and keeps those bytes as they were;
//  3. before a range of one of the unit's files is overwritten for the first
//     time in the unit, UnitSaveRange puts its old bytes in the journal (the
//     first save writes the entries and the head: the unit is live);
//  4. the commit (the layers above write what they kept in memory, then
//     EndUnit) clears the live mark: that one write is the unit's commit.
// A journal whose live mark is set while no program is in the unit is a dead
// program's unit: RollBackUnit writes every saved range back (the last saved
// first), in every file the unit touched, and clears the mark. It is run by the
// next program that opens the data file while no other program has it open, by
// the last program that closes it, and by a program that locks the data file
// whole (requests 80 and 84): units under locks happen only while the lock is
// held.
//
// Files of the unit other than the data file are found again among this
// program's open files (by identity, or by name: a file on another machine
// has another identity there), else opened by name: a name in the data
// file's folder is kept relative to it (the recovering program may name the
// folder otherwise), others as the dead program gave them. A file whose name
// no longer opens is gone and passed over.
//
// Invariants:
//  - UnitState.active exactly between BeginUnit and the end of the commit;
//    UnitState.live exactly while the journal's live mark is this program's;
//  - the journal never names a range as saved before its bytes are in it;
//    no file of the unit is written before the head that covers the write.
#ifndef ENGINE_CORE_UNIT_JOURNAL_H
#define ENGINE_CORE_UNIT_JOURNAL_H

#include <cstdint>

#include "engine/core/status.h"

namespace engine {

// Files one unit may touch (the data file and 63 indexes) and ranges it may
// save (a block or a record's bytes up to 512 at a time).
inline constexpr uint16_t kUnitFiles = 64;
inline constexpr uint32_t kUnitImages = 1024;
// Bytes a file keeps in its entry (UnitJoin), and the bytes before them.
inline constexpr uint32_t kUnitKept = 24;
inline constexpr uint32_t kUnitEntryName = 96;

// The journal as one open of the data file holds it.
struct UnitJournalFile {
  bool open;
  uint16_t handle;
  uint32_t room;  // image slots the file has room for
};

// The unit under way in this program (one request at a time).
struct UnitState {
  bool active;
  bool live;
  uint16_t data;  // the data file whose journal holds the unit
  UnitJournalFile* journal;
  uint16_t files;
  uint16_t handles[kUnitFiles];      // handles[0] is the data file
  uint32_t kept_offset[kUnitFiles];  // each file's kept bytes (UnitJoin)
  uint8_t kept_length[kUnitFiles];
  uint8_t kept[kUnitFiles][kUnitKept];
  uint32_t images;
  uint32_t saved[kUnitImages];      // per slot: the offset of its bytes
  uint8_t saved_file[kUnitImages];  // and the file they belong to
  uint16_t saved_length[kUnitImages];
  uint8_t head[24];
  uint32_t fixed_check;  // FixedCheck of head while live
  // FileIdentity of the files open under each handle, learnt once per open
  // (EnterOpenFile and ClearOpenFile forget it).
  uint32_t identity[256];
  bool identity_known[256];
  // Each handle's entry up to its kept bytes (identity and name), as made
  // for the unit of the data file named[handle] - 1 while no file was
  // opened or closed since (opens counts them; EnterOpenFile and
  // ClearOpenFile raise it).
  uint32_t opens;
  uint32_t named_at[256];
  uint16_t named[256];
  uint8_t named_entry[256][kUnitEntryName];
};

// Opens the journal of the data file name (open as data), creating it when
// for_writing. *alone tells whether no other program has it open; it is then
// held alone until ShareUnitJournal, and a dead program's unit has been
// rolled back (through an open of the data file's own when data is for
// reading only). A reader that finds no journal has nothing to roll back.
// On failure no journal is open.
[[nodiscard]] Status OpenUnitJournal(const char* name, uint16_t data,
                                     bool for_writing, UnitJournalFile* journal,
                                     bool* alone);
[[nodiscard]] Status ShareUnitJournal(UnitJournalFile& journal);
// The last program to close the journal rolls back a dead unit left in it
// (through data) and deletes it.
void CloseUnitJournal(UnitJournalFile& journal, const char* name,
                      uint16_t data);

// Under the data file's whole lock: rolls back a dead unit. *rolled_back
// tells whether files were written back (their images in memory are stale).
[[nodiscard]] Status RecoverLockedUnit(UnitJournalFile& journal,
                                       const char* name, uint16_t data,
                                       bool* rolled_back);

// Starts the unit of a request on the data file data (its journal journal;
// null, or crash safety off, gives no unit). A unit whose commit failed is
// still active: the new request's changes join it.
void BeginUnit(uint16_t data, UnitJournalFile* journal, uint32_t kept_offset,
               const uint8_t* kept, uint32_t kept_length);
// Whether a unit is active.
bool UnitActive();
// Enters the file open as handle into the unit (nothing when it is in it
// already), with the bytes at kept_offset that the commit overwrites and
// their contents on disk before the unit (kept_length bytes at kept, at
// most kUnitKept, as the caller last read or wrote them): the journal keeps
// them in the file's entry. A file that first comes with UnitSaveRange
// keeps none.
[[nodiscard]] Status UnitJoin(uint16_t handle, uint32_t kept_offset,
                              const uint8_t* kept, uint32_t kept_length);
// Before the commit writes kept bytes: makes the unit live if no range made
// it so.
[[nodiscard]] Status UnitMakeLive();
// Before bytes offset .. offset + length - 1 of the file open as handle are
// overwritten: keeps their old bytes unless the unit holds them already
// (ranges are saved whole as first asked; the same offset again is taken as
// saved unless the range is longer than the one saved, which is then saved
// again as the file holds it now: a rollback writes the ranges back from the
// last saved to the first). On failure nothing was changed and the range
// must not be written.
[[nodiscard]] Status UnitSaveRange(uint16_t handle, uint32_t offset,
                                   uint32_t length);
// The handles of the files the unit saved ranges of; [0] is the data file.
uint16_t UnitFileCount();
uint16_t UnitFile(uint16_t i);
// Clears the live mark (the commit) and ends the unit; the files must hold
// the whole new state. On failure the unit stays active and live.
[[nodiscard]] Status EndUnit();

}  // namespace engine

#endif  // ENGINE_CORE_UNIT_JOURNAL_H
