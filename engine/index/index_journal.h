// index_journal.h - the rollback journal that keeps an index whole when its
// program is killed in the middle of a change.
//
// Each index file NAME has a journal NAME-journal beside it, shared by every
// program that has the index open (a companion file, file_services.h). A
// change is what one request does to one index (or what it does before an
// explicit commit, request 66):
//  1. before the first block of the change is overwritten, the journal is
//     opened for it: the index's header bytes 0-23 as the file holds them,
//     then the live mark;
//  2. before a block below the old next block is overwritten for the first
//     time in the change, its old image goes to the journal, then the count
//     of images that says it is there; blocks at or above the old next block
//     are unused in the old tree and need none. A write that changes only a
//     few bytes of a block (an entry placed in a node with room for it)
//     saves only those bytes' old contents, as a part kept in the journal's
//     head; a rollback puts the whole images back, then the parts, the last
//     saved first;
//  3. at the end of the request (the dispatcher), or when the header is
//     flushed, the data file's record count goes to its file when it lags
//     (so that every committed key names a counted record), the header
//     bytes 0-23 go to the file, then the live mark is cleared.
// So the file always holds the tree before the change (the header on disk,
// with the old images put back) or after it. A journal that is live when
// nobody is in the middle of a change names a change whose program died: it
// is rolled back (images and header written back, live mark cleared) by the
// next program that opens the index while no other program has it open, by
// the last program that closes it, or by a program that locks it (requests
// 80, 82): a program that holds the lock knows the change is not a living
// program's, since changes under locks happen only while the lock is held.
//
// Without locks the journal protects one writer's index against its own
// death; several programs writing one index without locks corrupt it as
// they always did. Readers that know nothing of the journal see the index
// as before; the one difference a program that never dies can see is that
// the header bytes 0-23 on disk follow every changing request instead of
// lagging until the flush.
//
// Invariants:
//  - journal.live is set exactly while this program has a change under way
//    whose live mark it wrote; the handle is then listed in the engine's
//    live journals;
//  - journal.disk_header holds bytes 0-23 as this program last read or wrote
//    them in the file.
#ifndef ENGINE_INDEX_INDEX_JOURNAL_H
#define ENGINE_INDEX_INDEX_JOURNAL_H

#include <cstdint>

#include "engine/core/status.h"

namespace engine {

struct IndexState;
struct DataFileState;

// Blocks one change may save: a request changes at most a few dozen.
inline constexpr uint32_t kJournalImages = 256;
// The journal's head: the fixed fields, then the parts of the change.
inline constexpr uint32_t kJournalHeadFields = 48;
inline constexpr uint32_t kJournalHead = 512;

struct IndexJournal {
  bool open;        // a journal file is open for this index
  bool live;        // a change is under way
  bool whole_tree;  // every block of the old tree is saved in the change
  uint16_t handle;
  uint16_t images;                  // images saved in the change
  uint16_t part_bytes;              // bytes of parts in the head
  uint32_t room;                    // slots the journal file has room for
  uint16_t blocks[kJournalImages];  // the blocks saved, in order
  uint8_t disk_header[24];
  uint8_t head[kJournalHead];  // the journal's head as last written
};

// Opens the journal of the index open as index (named name), creating it
// unless the index was opened for reading only (then a missing journal
// means nothing to do). When no other program has the journal open, a
// change a dead program left is rolled back first (*alone tells so). A
// failure leaves no journal open and is returned; the caller fails the open.
[[nodiscard]] Status OpenJournal(IndexState& index, const char* name,
                                 bool for_writing, bool* alone);

// Closes the journal; the last program to close it rolls back a change a
// dead program left in it (when the index is open for writing), then
// deletes it.
void CloseJournal(IndexState& index);

// Before block of the index is overwritten (rule 2). On failure nothing was
// changed in the index and the block must not be written.
[[nodiscard]] Status JournalBlock(IndexState& index, uint16_t block);

// Before block of the index is overwritten with bytes that differ from what
// the file holds only in its byte 0 (old_first before) and in the length
// bytes at offset (old before): saves those old bytes unless the block
// needs no image (rule 2); when they do not fit in the head, the block's
// whole image instead. On failure nothing was changed in the index and the
// block must not be written.
[[nodiscard]] Status JournalBlockPart(IndexState& index, uint16_t block,
                                      uint8_t old_first, uint32_t offset,
                                      const uint8_t* old, uint32_t length);

// Before a rebuild overwrites the index: a change under way is committed,
// then a change opens with every block of the old tree (1 to the next block
// on disk - 1) saved and the file's length, so that a rollback gives back
// the old tree exactly, whatever the rebuild wrote. On failure nothing of
// the index was changed.
[[nodiscard]] Status JournalWholeTree(IndexState& index);

// Puts this program's own change under way back (a rebuild that failed part
// of the way): the file and the header image hold the index as before it,
// the buffered node is dropped. A failure leaves the change under way.
[[nodiscard]] Status RollBackChange(IndexState& index);

// Ends the change under way: writes the header bytes 0-23 and clears the
// live mark. Nothing to do without one.
[[nodiscard]] Status CommitJournal(IndexState& index);

// Before the header bytes 0-23 of a change go to the file: the index's data
// file's record count goes to its file first (SyncRecordCount), so that no
// committed key names a record beyond the count on disk.
[[nodiscard]] Status BeforeHeaderWrite(IndexState& index);

// The header bytes 0-23 were just written to the file by a flush: the
// change under way, if any, is complete.
void HeaderWritten(IndexState& index);
// The header bytes 0-23 were just read from the file.
void HeaderRead(IndexState& index);

// Commits the unit of the request under way, if any (unit_journal.h): the
// header bytes 0-23 of every index of the unit that changed them, then the
// data file's record count, then the unit's live mark cleared; then the
// change of every index listed as live (the dispatcher's end of a request).
void CommitLiveJournals();

// Starts the unit of a request over data and the indexes it reaches
// (requests 65 and 66): until the commit, every block of an index is saved
// in data's unit journal instead of the index's own.
void BeginRequestUnit(DataFileState& data);

// Under the index's lock: rolls back the change a dead program left in the
// journal. Called before the header is reloaded.
[[nodiscard]] Status RecoverLockedIndex(IndexState& index);

}  // namespace engine

#endif  // ENGINE_INDEX_INDEX_JOURNAL_H
