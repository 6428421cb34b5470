// btree_insert.cpp - storing one key: the search, the entry placed in the
// node where it ended, splits at the middle up the path, a new root.
//
// Before any node changes, a store that will split checks that the tree can
// take it: enough block numbers for every split and a new root (counting the
// free list), and no twelfth level. Either refusal (208, 210) leaves the index
// exactly as it was. A failure of the first node write puts the header
// image back as well, so the index again matches its file. Once nodes
// change, a failure (a system error) leaves no position, so that the next
// operation starts again from the root.
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/index/btree.h"
#include "engine/index/btree_search.h"
#include "engine/index/index_format.h"
#include "engine/index/node_io.h"

namespace engine {

namespace {

constexpr uint32_t kMaxLevels = ix::kMaxDepth + 1;

// The work entry: left child, key, record number, right child.
void FillWorkEntry(uint32_t length, uint16_t left, const uint8_t* key,
                   uint32_t recno, uint16_t right) {
  uint8_t* entry = WorkEntry();
  std::memset(entry, 0, sizeof Engine().index_work.work_entry);
  ix::Put16(entry, left);
  std::memcpy(entry + 2, key, length);
  ix::Put24(entry + 2 + length, recno);
  ix::Put16(entry + 2 + length + 3, right);
}

// Places the work entry at entry at of node, which has room for it (a node
// of the buffer's size with fewer than K entries, or the work node): its
// left child lands on child at, its right child becomes child at + 1.
void PlaceWorkEntry(uint8_t* node, uint32_t length, uint32_t at) {
  const uint32_t count = ix::EntryCount(node);
  const uint32_t place = ix::EntryOffset(length, at) - 2;
  const uint32_t end = ix::EntryOffset(length, count);
  std::memmove(node + place + ix::EntrySize(length), node + place, end - place);
  std::memcpy(node + place, WorkEntry(), ix::EntrySize(length) + 2);
  node[ix::kNodeCountOffset] = static_cast<uint8_t>(count + 1);
}

// A placement that changes more bytes than this has its node's whole image
// journalled.
constexpr uint32_t kMostPartBytes = 128;

// Whether the bytes of node from offset from to its end are zeros.
bool ZeroFrom(const uint8_t* node, uint32_t from) {
  static constexpr uint8_t kZeros[ix::kBlockSize] = {};
  return std::memcmp(node + from, kZeros, ix::kBlockSize - from) == 0;
}

// Called with the leaf of the search held and the path to it: whether a
// store there can complete. A split of every level needs levels + 1 block
// numbers; when the never-used numbers and the free list (each listed block
// checked, so that a damaged list is refused here and not half-way through
// the splits) do not give that many, the splits are counted exactly. The
// leaf is held again on success.
Status CheckRoomToSplit(IndexState& index) {
  const uint32_t capacity = ix::KeysPerNode(index.header);
  if (ix::EntryCount(index.node) < capacity) return kOk;
  const uint32_t levels = index.depth + 1u;
  uint32_t have = 0;
  Status status = CountFreeNumbers(index, levels + 1, &have);
  if (status != kOk) return status;
  if (levels < kMaxLevels && have >= levels + 1) return kOk;
  const uint16_t leaf = index.buffered_node;
  uint32_t splits = 1;
  for (uint32_t k = index.depth; k-- > 0;) {
    status = ReadNode(index, index.path[k].node);
    if (status != kOk) return status;
    if (ix::EntryCount(index.node) < capacity) break;
    ++splits;
  }
  const bool grows = splits == levels;
  if (grows && levels >= kMaxLevels) return ERR_TREE_TOO_DEEP;
  if (have < splits + (grows ? 1 : 0)) return ERR_INDEX_FULL;
  return ReadNode(index, leaf);
}

// Places the work entry at entry at of node (held), splitting
// up the path. *split tells whether any node was split, *written whether
// any node reached the file.
Status PlaceAndSplit(IndexState& index, uint16_t node, uint32_t at, bool* split,
                     bool* written) {
  const uint32_t length = ix::KeyLength(index.header);
  const uint32_t capacity = ix::KeysPerNode(index.header);
  uint8_t* work = WorkNode();
  for (;;) {
    if (at > ix::EntryCount(index.node)) return kDamagedIndex;
    if (ix::EntryCount(index.node) < capacity) {
      // Room in the node: the entry goes in place, and only the bytes it
      // moves or covers change (with the count), when the node's bytes past
      // its new end are zeros as the write leaves them.
      const uint32_t from = ix::EntryOffset(length, at) - 2;
      const uint32_t to =
          ix::EntryOffset(length, ix::EntryCount(index.node) + 1);
      uint8_t old[kMostPartBytes];
      const uint8_t old_first = index.node[ix::kNodeCountOffset];
      const bool part = to - from <= sizeof old &&
                        (index.node_tail_zero || ZeroFrom(index.node, to));
      if (part) std::memcpy(old, index.node + from, to - from);
      PlaceWorkEntry(index.node, length, at);
      const Status status =
          part ? WriteNodePart(index, node, old_first, from, old, to - from)
               : WriteNode(index, node);
      if (status == kOk) *written = true;
      return status;
    }
    std::memcpy(work, index.node, ix::kBlockSize);
    PlaceWorkEntry(work, length, at);
    const uint32_t count = ix::EntryCount(work);
    *split = true;
    const uint32_t middle = count / 2;
    std::memcpy(index.node, work, ix::kBlockSize);
    index.node[ix::kNodeCountOffset] = static_cast<uint8_t>(middle);
    Status status = WriteNode(index, node);
    if (status != kOk) return status;
    *written = true;
    uint16_t right = 0;
    status = AllocateBlock(index, &right);
    if (status != kOk) return status;
    // The new node: the median's right child, then the entries after it.
    const uint32_t from = ix::EntryOffset(length, middle + 1) - 2;
    const uint32_t to = ix::EntryOffset(length, count);
    std::memcpy(index.node + ix::kNodeChild0Offset, work + from, to - from);
    index.node[ix::kNodeCountOffset] = static_cast<uint8_t>(count - middle - 1);
    status = WriteNode(index, right);
    if (status != kOk) return status;
    FillWorkEntry(length, node, ix::EntryKey(work, length, middle),
                  ix::EntryRecord(work, length, middle), right);
    if (index.depth > 0) {
      const PathEntry up = index.path[--index.depth];
      node = up.node;
      at = up.index;
      status = ReadNode(index, node);
      if (status != kOk) return status;
    } else {
      status = AllocateBlock(index, &node);
      if (status != kOk) return status;
      ix::SetRoot(index.header, node);
      at = 0;
    }
  }
}

Status InsertKey(IndexState& index, const uint8_t* key, uint32_t recno) {
  if (recno == 0 || recno > ix::kMaxRecordNumber) return ERR_BAD_RECORD_NUMBER;
  Status status = CheckTreeGeometry(index.header);
  if (status != kOk) return status;
  const uint32_t length = ix::KeyLength(index.header);
  const uint32_t keys = ix::KeyCount(index.header);
  uint8_t before[ix::kDynamicHeaderBytes];
  std::memcpy(before, index.header, sizeof before);
  uint16_t node = 0;
  uint32_t at = 0;
  if (keys == 0) {
    ResetPosition(index);
    status = AllocateBlock(index, &node);
    if (status != kOk) return status;
    ix::SetRoot(index.header, node);
  } else {
    if (keys >= ix::kMaxKeyCount) return ERR_INDEX_FULL;
    status = FindStorePlace(index, key);
    if (status == kOk) return ERR_KEY_EXISTS;
    if (status != ERR_KEY_NOT_FOUND) return status;
    node = index.current_node;
    at = index.current_index;
    status = CheckRoomToSplit(index);
    if (status != kOk) return status;
  }
  ix::SetKeyCount(index.header, keys + 1);
  FillWorkEntry(length, 0, key, recno, 0);
  bool split = false;
  bool written = false;
  status = PlaceAndSplit(index, node, at, &split, &written);
  if (status != kOk) {
    // Nothing reached the file: the header goes back to match it.
    if (!written) std::memcpy(index.header, before, sizeof before);
    ForgetPosition(index);
    return status;
  }
  if (split) return FindKey(index, key, true);
  index.current_node = node;
  index.current_index = static_cast<uint8_t>(at);
  index.between = 0;
  LoadEntry(index);
  return kOk;
}

}  // namespace

Status TreeInsert(IndexState& index, const uint8_t* key, uint32_t recno) {
  index.header_changed = 1;
  const Status status = InsertKey(index, key, recno);
  AfterCallHook();
  return status;
}

}  // namespace engine
