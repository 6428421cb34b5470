// reindex.h - request 67: the rebuild of an index by external merge sort,
// split by phase.
//
// One rebuild of one index runs through these states, each left by the
// function named:
//
//   prepared   PrepareRebuild: index and data file mapped, tier chosen,
//              temporary file created (none for an empty data file)
//   runs       BuildRuns: every record's item is in a sorted run of T items
//              in the temporary file, or records_in_order and the file is
//              empty; sort and record buffers released
//   leaves     MergeToLeaves: blocks 1 to P hold the leaf level; the
//              temporary file is deleted
//   levels     BuildUpperLevels: the upper levels stand above the leaves;
//              root names the top node
//   finished   FinishRebuild: header image and file describe the new tree
//
// A failure in any state releases the work areas of that state and deletes
// the temporary file. Before the first block of the index file is
// overwritten (EnterOverwrite, index_written) every block of the old tree
// goes to the index's journal: a failure after it puts the old tree back
// (when that cannot be done, the index is left empty and consistent: root
// 0, key count 0, next block 1, empty free list, file cut after the
// header), never an old header over new blocks.
//
// A program killed at any instant leaves the old tree (the journal's
// rollback, at the next lonely open, last close or lock) or the new one:
// the finish writes the new tree's header last, and that ends the change.
// The temporary file has a name made from the index file's identity, so the
// next rebuild of that index reuses one a killed rebuild left behind, and
// the next open that has the index alone removes it (RemoveDeadRebuildFile).
//
// Invariants:
//  - an item is the record's key (L bytes, enumerator 0 in a non-unique
//    index) and its record number in 3 bytes, low byte first; items are
//    numbered in record order;
//  - run r holds the items of records r x T + 1 to (r + 1) x T, sorted; only
//    the last run is short, and it is padded with sentinel items in the
//    file. The merge counts each run's real items and never takes padding,
//    so a real key equal to the sentinel is indexed like any other;
//  - items leave the merge in key order, equal keys from the earlier run
//    first.
#ifndef ENGINE_INDEX_REINDEX_H
#define ENGINE_INDEX_REINDEX_H

#include <cstdint>

#include "engine/core/memory_blocks.h"
#include "engine/core/status.h"
#include "engine/data/data_file.h"
#include "engine/index/index_state.h"

namespace engine {

// Sizes of the work areas of one memory tier.
struct RebuildTier {
  uint32_t sort_bytes;
  uint32_t read_bytes;
  uint32_t merge_bytes;
  uint32_t leaves_per_batch;
};

inline constexpr uint32_t kRebuildMinimumMemory = 32768;
inline constexpr uint32_t kRebuildMaxRuns = 512;
inline constexpr uint32_t kTempNameArea = 128;
// Nodes of one read-and-write-back batch while building an upper level.
inline constexpr uint32_t kUpperBatchNodes = 32;

// The work of one rebuild of one index.
struct RebuildRun {
  IndexState* index;
  DataFileState* data;
  uint32_t records;        // n
  uint32_t key_length;     // L
  uint32_t item_size;      // S = L + 3
  uint32_t keys_per_node;  // K
  RebuildTier tier;
  uint32_t items_per_run;     // T
  uint32_t records_per_read;  // R
  uint32_t runs;
  // Every run ascended strictly and lay above the run before: no run was
  // written, and the records in record order are the merge's output.
  bool records_in_order;
  uint32_t leaves;  // P
  uint16_t root;
  bool temp_created;
  bool temp_reused;    // the temporary file was left by a killed rebuild
  bool index_written;  // a block of the index file has been overwritten
  char temp_name[kTempNameArea];
};

// A work area from the block allocator, released when its owner goes out of
// scope.
struct RebuildBlock {
  void* address = nullptr;
  RebuildBlock() = default;
  RebuildBlock(const RebuildBlock&) = delete;
  RebuildBlock& operator=(const RebuildBlock&) = delete;
  ~RebuildBlock() {
    if (address != nullptr) (void)BlockFree(address);
  }
  uint8_t* bytes() const { return static_cast<uint8_t*>(address); }
};

// Maps the pack's index and its data file, chooses the tier and creates the
// temporary file (not for an empty data file).
[[nodiscard]] Status PrepareRebuild(uint16_t handle, RebuildRun& run);
// Phase 1: the sorted runs.
[[nodiscard]] Status BuildRuns(RebuildRun& run);
// Phase 2: merges the runs into the leaf level from block 1 and deletes
// the temporary file, whatever the outcome.
[[nodiscard]] Status MergeToLeaves(RebuildRun& run);
// Phase 3: the upper levels, bottom-up; sets root.
[[nodiscard]] Status BuildUpperLevels(RebuildRun& run);
// Header image, cut after the root, header bytes 0-23 written back.
[[nodiscard]] Status FinishRebuild(RebuildRun& run);

// Called before every write of an index block: before the first, saves the
// old tree in the index's journal (JournalWholeTree) and sets
// index_written. The index handle's position is kept.
[[nodiscard]] Status EnterOverwrite(RebuildRun& run);

// At an open that has the index alone (no rebuild of it can be under way):
// removes the temporary file a killed rebuild of it left under TMP.
void RemoveDeadRebuildFile(const IndexState& index);

// Sorts items 1 to count of items (item_size bytes each; slot 0 is work
// room) into the key order of header as the rebuild's quicksort does,
// equal keys included: the text's quicksort decides their order, and with
// it the enumerators of a non-unique index. spare holds spare_bytes of work
// room, at least 2 x (count + 1) and (count / 2 + 1) x item_size bytes.
// equal_keys_seen is kept by the caller across the runs of one rebuild: set
// once a run held equal keys, it skips a sort that only pays when they are
// rare. True when the run was left as it was (its keys ascend strictly).
bool SortRunItems(const uint8_t* header, uint8_t* items, uint32_t item_size,
                  uint32_t count, uint8_t* spare, uint32_t spare_bytes,
                  bool* equal_keys_seen);

// Nodes of the tree that n items give with K keys per node: the leaves and
// every upper level up to the root (64 bits: no count makes it wrap).
uint64_t RebuildBlockCount(uint32_t items, uint32_t keys_per_node);

}  // namespace engine

#endif  // ENGINE_INDEX_REINDEX_H
