// btree_search.h - the pieces of the read side that the change operations
// reuse: searching one node, the path, loading the current entry, and find,
// next and prev as steps inside a larger unit (no after-call hook).
//
// Position states (IndexState):
//   none          current_node 0
//   on entry      between 0: entry current_index of current_node is current
//   gap           between 1: the gap before entry current_index, which may
//                 equal the node's count (after its last entry)
//   after the end between 1, the root, index = its count, empty path
// The path holds the ancestors of current_node, root first; each entry says
// that the walk went down into child `index` of `node`.
//
// A position may be stale (another handle changed the file): every step
// clamps an entry index to the node's count before it uses it, so a stale
// position gives a wrong place but never a read outside the node.
#ifndef ENGINE_INDEX_BTREE_SEARCH_H
#define ENGINE_INDEX_BTREE_SEARCH_H

#include <cstdint>

#include "engine/core/status.h"
#include "engine/index/index_state.h"
#include "engine/index/node_io.h"

namespace engine {

inline constexpr uint8_t kBeforeFirst =
    0xFF;  // current_index of "before entry 0"

// Searches the held node for key: the first entry whose key is equal to or
// greater than key (the entry count when all are smaller) goes to *at; true
// when that entry equals key. Entries ascend strictly, so a binary search
// finds the entry a scan from entry 0 upwards would.
bool SearchNode(const IndexState& index, const uint8_t* key, uint32_t* at);

// Copies entry current_index of the held node (which must be current_node)
// to the current key and record number.
inline void LoadEntry(IndexState& index) {
  const uint32_t length = ix::KeyLength(index.header);
  ix::CopyKey(index.current_key,
              ix::EntryKey(index.node, length, index.current_index), length);
  if (length < ix::kMaxKeyLength) index.current_key[length] = 0;
  index.current_recno =
      ix::EntryRecord(index.node, length, index.current_index);
}
// The current key becomes L zero bytes and the record number 0.
void LoadNoEntry(IndexState& index);

// No position after a change that failed part of the way: the next
// operation starts from the root instead of a path that may no longer match.
// The current key and record number stay as they were loaded.
void ForgetPosition(IndexState& index);

// The engine-wide work areas of insertion and deletion: a node plus one
// entry, and one entry (left child, key, record number, right child).
inline uint8_t* WorkNode() { return Engine().index_work.work_node; }
inline uint8_t* WorkEntry() { return Engine().index_work.work_entry; }

// Appends (node, child) to the path on the way down to block below, child
// `child` of node: 210 when the path holds kMaxDepth entries, kDamagedIndex
// when below is node itself or already on the path (child links that run in
// a cycle), so that no walk reaches a node twice on one way down.
[[nodiscard]] Status PushPath(IndexState& index, uint16_t node, uint32_t child,
                              uint16_t below);

// Whether block is one of the path's nodes.
bool OnPath(const IndexState& index, uint16_t block);

// The steps of the public operations, without the after-call hook. FindKey
// loads the entry it finds only when load is true.
void ResetPosition(IndexState& index);
[[nodiscard]] Status FindKey(IndexState& index, const uint8_t* key, bool load);
// FindKey without loading, for a store: when the key belongs in the leaf
// the last search ended in (IndexState::search_leaf) and that leaf is held,
// only the leaf is searched and the path stays; the outcome and position
// are those of a search from the root.
[[nodiscard]] Status FindStorePlace(IndexState& index, const uint8_t* key);
// StepNext beyond its common step (which it may also take).
[[nodiscard]] Status StepNextAcross(IndexState& index);
// The common step of a walk inline, as StepNextAcross would take it: from
// entry i of the held node to entry i + 1 when no child lies between them.
[[nodiscard]] inline Status StepNext(IndexState& index) {
  const uint32_t length = ix::KeyLength(index.header);
  const uint32_t next = index.current_index + 1u;
  if (index.between == 0 && index.current_node != 0 &&
      index.current_node == index.buffered_node &&
      index.current_index != kBeforeFirst &&
      CheckTreeGeometry(index.header) == kOk &&
      ix::KeyCount(index.header) != 0 && next < ix::EntryCount(index.node) &&
      ix::Child(index.node, length, next) == 0) {
    index.current_index = static_cast<uint8_t>(next);
    index.search_leaf = 0;  // as every change of the position
    LoadEntry(index);
    return kOk;
  }
  return StepNextAcross(index);
}
[[nodiscard]] Status StepPrev(IndexState& index);

}  // namespace engine

#endif  // ENGINE_INDEX_BTREE_SEARCH_H
