// btree.h - the node operations on one index's tree: reset, find, next, prev,
// last, insert and delete.
//
// Each runs as one unit on the index's header image, node buffer and
// position (index_state.h), ends with a status and is followed by the
// after-call hook. Reading a node the buffer holds costs nothing; a failed
// read or write abandons the unit and empties the buffer.
#ifndef ENGINE_INDEX_BTREE_H
#define ENGINE_INDEX_BTREE_H

#include <cstdint>

#include "engine/core/status.h"
#include "engine/index/index_state.h"

namespace engine {

// No position; the current record number becomes 0.
void TreeReset(IndexState& index);

// Finds key: 0 with the position on it and the entry loaded; 200 with the
// position in the gap before the first greater key; 204 on an empty index.
[[nodiscard]] Status TreeFind(IndexState& index, const uint8_t* key);
// Next key in order (202 past the last, 204 empty).
[[nodiscard]] Status TreeNext(IndexState& index);
// Previous key (203 before the first or with no position, 204 empty).
[[nodiscard]] Status TreePrev(IndexState& index);
// First key: reset, then next.
[[nodiscard]] Status TreeFirst(IndexState& index);
// Last key, as request 44 finds it.
[[nodiscard]] Status TreeLast(IndexState& index);

// Insert and delete mark the header changed whatever their outcome. A node
// whose contents break the file format is refused with 23 (kDamagedIndex,
// node_io.h) by every operation.

// Stores key with record number recno (201 exists, 224 recno 0 or above
// 24 bits, 208 no block number left, 210 too deep). The position ends on the
// stored key.
[[nodiscard]] Status TreeInsert(IndexState& index, const uint8_t* key,
                                uint32_t recno);
// Removes key (200 not stored, 204 empty). The position ends where it was.
[[nodiscard]] Status TreeDelete(IndexState& index, const uint8_t* key);

}  // namespace engine

#endif  // ENGINE_INDEX_BTREE_H
