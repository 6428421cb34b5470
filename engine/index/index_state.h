// index_state.h - the state behind an open index file.
//
// Owns: IndexState, created zero-filled by request 21 in a memory block of its
// own and released by request 22 or the shut-down routine.
//
// Invariants:
//  - header is the file's block 0; bytes 0-23 may be ahead of the file, and
//    header_changed is then nonzero;
//  - buffered_node names the node held in node (0 = none); any failed node
//    read or write sets it to 0;
//  - current_node 0 means no position; otherwise the position is entry
//    current_index of current_node (between 0) or the gap before it
//    (between 1), and path[0 .. depth-1] holds its ancestors, root first;
//  - current_key holds L bytes and a NUL after them when L < 64.
#ifndef ENGINE_INDEX_INDEX_STATE_H
#define ENGINE_INDEX_INDEX_STATE_H

#include <cstdint>

#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/core/status.h"
#include "engine/index/index_format.h"
#include "engine/index/index_journal.h"

namespace engine {

// One ancestor of the current node: the walk went from node down into its
// child index.
struct PathEntry {
  uint16_t node;
  uint8_t index;
  uint8_t between;  // always 1
};

struct IndexState {
  FileControlBlock base;  // kind: kKindIndex, or kKindIndexUnchanged
  uint16_t handle;
  uint8_t header_changed;
  uint16_t data_handle;
  uint16_t buffered_node;
  // Set while the held node was last written from the buffer (or handed
  // out zero-filled): its bytes after the last entry are zeros.
  uint8_t node_tail_zero;
  uint16_t current_node;
  uint8_t current_index;  // 0xFF: before entry 0 during backward steps
  uint8_t between;
  PathEntry path[ix::kMaxDepth];
  uint8_t depth;
  // Set when the tree may have changed under the position (header reloaded,
  // index rebuilt): a delete then searches from the root instead of removing
  // through the held path. Cleared when a search builds the path anew.
  uint8_t path_stale;
  // The leaf a search from the root last ended in (0 = none) and the
  // nearest key after the leaf's keys among its ancestors on the path
  // (search_bounded 0: none, the leaf ends the tree): a key that sorts after
  // the leaf's first entry and before that bound belongs in this leaf, so a
  // store reaches it without a search. Set by FindKey; every other move of
  // the position forgets it, and it counts only while path_stale is 0.
  uint16_t search_leaf;
  uint8_t search_bounded;
  uint8_t search_bound[ix::kMaxKeyLength];
  // Set while a unit that only reads runs (find, next, prev, first, last):
  // the header it goes by may be older than the file (no lock held), so a
  // link is judged by what the file holds, not by the header's next block.
  uint8_t reading;
  uint32_t current_recno;
  uint8_t current_key[ix::kMaxKeyLength + 1];
  uint8_t header[ix::kBlockSize];
  uint8_t node[ix::kBlockSize];
  IndexJournal journal;
};

// The index open under handle: 222 when the slot is empty or outside the
// table, 228 when it names a data file or an index held unchanged by request
// 66.
[[nodiscard]] Status LookupIndex(uint16_t handle, IndexState** state);

// Request 23's report of an open index into pack.
void ReportIndexFile(const IndexState& state, StatIndexPack* pack);

// Request 24: reads block 0 into header and drops the buffered node; the
// position and header_changed stay.
[[nodiscard]] Status ReloadIndexHeader(IndexState& state);
// Request 25: when header_changed, writes bytes 0-23 and clears it; the
// change under way in the journal is then complete.
[[nodiscard]] Status FlushIndexHeader(IndexState& state);
// The header reload of the lock requests: under the index's lock, first
// rolls back a change a dead program left (index_journal.h), then reloads.
[[nodiscard]] Status ReloadLockedIndexHeader(IndexState& state);

// Request 22 after the handle check: writes a changed header (on failure the
// index stays open), then empties the slot, closes the journal, releases the
// state and closes the file. state is gone on return unless the header write
// failed.
[[nodiscard]] Status CloseIndexFile(IndexState& state);

}  // namespace engine

#endif  // ENGINE_INDEX_INDEX_STATE_H
