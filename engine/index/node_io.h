// node_io.h - an index's node buffer and its block numbers: reading and
// writing nodes, handing out and taking back blocks through the free list.
//
// Owns the rules every node passes through on its way between the file and
// IndexState::node:
//  1. The buffer holds the node named by buffered_node (0 = none). Reading
//     the held node costs nothing; any failed read or write leaves none held.
//  2. A node read from the file is checked before it is held: entry count at
//     most K and every child number below next block. A block that breaks
//     this is refused with kDamagedIndex and never held, so the walks never
//     index outside a node whatever the file holds. While a unit that only
//     reads runs (IndexState::reading), the header may be older than the
//     file (another handle or program grew the tree), so block numbers up
//     to the file's length pass as well: nodes never move, and a search
//     goes on through the ones that are still as they were.
//  3. A node is written whole, with zeros after its last entry (the buffer
//     says so in node_tail_zero until a read replaces it); a write aimed
//     at block 0 is refused with 209.
//  4. A block on the free list holds its link and 510 zero bytes; the link is
//     below next block. A free block that does not look so is refused with
//     kDamagedIndex before it is handed out, so that a damaged list never
//     gives away a block the tree still uses.
//  5. A freed block is not a node: after a free the buffer holds none.
//  6. Every node and free-block write is announced to the index's journal
//     first (index_journal.h), which saves the block's old image (or only
//     the old bytes a write changes, when its caller names them); when that
//     fails the block is not written.
//
// Callers: the tree operations (btree_*.cpp) and the index checker.
#ifndef ENGINE_INDEX_NODE_IO_H
#define ENGINE_INDEX_NODE_IO_H

#include <cstdint>

#include "engine/core/status.h"
#include "engine/index/index_state.h"

namespace engine {

// Status of a node, free block or header geometry that breaks the format: the
// bytes read are not what the file layout allows (DOS "data error").
inline constexpr Status kDamagedIndex = ERR_DATA_ERROR;

// Whether the header's key length L (1 to 64) and node capacity K (2 to
// 509 / (L + 5)) describe nodes the tree can work on; kDamagedIndex if not.
// Every tree operation checks this before it touches a node.
[[nodiscard]] Status CheckTreeGeometry(const uint8_t* header);

// Whether node is a well-formed tree node under header (rule 2), its child
// numbers below limit.
bool NodeWellFormed(const uint8_t* header, const uint8_t* node, uint32_t limit);
// Whether block, read as block number, is a well-formed free block (rule 4).
bool FreeBlockWellFormed(const uint8_t* header, const uint8_t* block,
                         uint16_t number);

// Makes the buffer hold node number. 209 for block 0, kDamagedIndex for a
// number at or beyond next block or a malformed node, the system's status or
// 65533 for a failed or short read; after a failure no node is held.
[[nodiscard]] Status ReadNode(IndexState& index, uint16_t number);

// A hint that node number will be read soon (a walk's next sibling): its
// bytes are fetched into the cache ahead of ReadNode. Nothing is checked or
// held; block 0 and numbers at or beyond next block are ignored.
void PrefetchNode(const IndexState& index, uint16_t number);

// The same checks as ReadNode, into buffer (512 bytes); the node buffer and
// the held node stay as they are.
[[nodiscard]] Status ReadNodeCopy(const IndexState& index, uint16_t number,
                                  uint8_t* buffer);

// Writes the buffer as node number, zeroing it after the last entry, and
// holds it. 209 for block 0; the system's status on failure (none held).
[[nodiscard]] Status WriteNode(IndexState& index, uint16_t number);

// WriteNode for a buffer that differs from the node as the file holds it
// only in byte 0 (old_first before) and in the length bytes at offset (old
// before), with zeros after them: the journal saves only those.
[[nodiscard]] Status WriteNodePart(IndexState& index, uint16_t number,
                                   uint8_t old_first, uint32_t offset,
                                   const uint8_t* old, uint32_t length);

// Hands out a block number: the free list head (read and checked, the list
// advanced) or else next block (raised by one; 208 when it is already
// 65535, nothing changed). On success the buffer holds *number as an empty,
// zero-filled node that is not yet written.
[[nodiscard]] Status AllocateBlock(IndexState& index, uint16_t* number);

// Writes number as a free block linked to the current head and makes it the
// head. 209 for block 0. No node is held afterwards.
[[nodiscard]] Status FreeBlock(IndexState& index, uint16_t number);

// Counts the block numbers AllocateBlock can hand out: the free list, walked
// and checked up to want (at most kMaxCountedFree) blocks, plus the
// never-used numbers below 65535. kDamagedIndex for a malformed listed
// block, a link at or beyond next block or a cycle. Reads through a buffer
// of its own: the node buffer is untouched.
inline constexpr uint32_t kMaxCountedFree = ix::kMaxDepth + 2;
[[nodiscard]] Status CountFreeNumbers(IndexState& index, uint32_t want,
                                      uint32_t* have);

// Forgets the held node.
inline void DropNode(IndexState& index) { index.buffered_node = 0; }

}  // namespace engine

#endif  // ENGINE_INDEX_NODE_IO_H
