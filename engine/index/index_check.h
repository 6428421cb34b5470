// index_check.h - the index checker: verifies every invariant of the index
// file format over a whole tree.
//
// Checked, in this order, stopping at the first fault:
//  1. the header: signature 0x14, the key definition by the rules open
//     takes it by (CheckKeyLayout, keys.h: key length 1 to 64, capacity K =
//     509 / (L + 5), nonzero key flags of known bits, collate size 256
//     exactly when KEY_COLLATED is set, an integer key one part of its 2 or
//     4 bytes, part lengths adding up to L), next block at least 1;
//  2. the root rule: root 0 exactly when the key count is 0;
//  3. every node reachable from the root: a block number from 1 to next
//     block - 1, reached once only (no cycle, no shared subtree), 1 to K
//     entries, record numbers from 1, no more than 11 levels;
//  4. order: the keys of an in-order walk ascend strictly under the index's
//     comparison (so each node's keys ascend and each child lies between the
//     entries around it);
//  5. the key count equals the number of entries reached;
//  6. the free list: blocks below next block, each met once, each holding
//     its link and 510 zero bytes;
//  7. every block from 1 to next block - 1 is reachable, free, or the one
//     unreferenced block with count 0 that a rebuild may leave.
//
// The checker reads blocks with a buffer of its own and a bitmap from
// BlockAlloc; it never changes the file, the node buffer or the position.
#ifndef ENGINE_INDEX_INDEX_CHECK_H
#define ENGINE_INDEX_INDEX_CHECK_H

#include <cstdint>

#include "engine/core/status.h"
#include "engine/index/index_state.h"

namespace engine {

struct IndexCheckReport {
  uint32_t keys;         // entries reached from the root
  uint32_t nodes;        // nodes reached from the root
  uint32_t free_blocks;  // blocks on the free list
  uint32_t leftovers;    // unreferenced blocks with count 0
  uint32_t levels;       // levels of the deepest path (0 for an empty tree)
  uint16_t block;        // the block where the fault lies (0: the header)
  char fault[128];       // the first fault, NUL-terminated; empty when sound
};

// Checks the open index: its header image and the nodes in its file. 0 when
// sound; kDamagedIndex (23) with report->fault set when an invariant fails;
// a system status, or 8 when the bitmap cannot be had, when the check could
// not run to the end.
[[nodiscard]] Status CheckIndex(const IndexState& index,
                                IndexCheckReport* report);

// The same for an index file by name, opened read-only for the check and
// closed again; the header is taken from the file.
[[nodiscard]] Status CheckIndexFile(const char* name, IndexCheckReport* report);

}  // namespace engine

#endif  // ENGINE_INDEX_INDEX_CHECK_H
