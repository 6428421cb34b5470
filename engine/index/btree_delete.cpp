// btree_delete.cpp - removing one key: an inner key is replaced by its
// successor, an emptied node is freed and its parent's pointer cleared, an
// underfull node is merged with a neighbour when both fit in one node, and
// the tree shrinks at the root.
//
// Nodes are never rebalanced by moving single keys. Before the first block
// reaches the file a failure (a read error, a damaged node, a path too deep
// for the successor, a refused first write) leaves the index and its header
// image as they were; after it, a failure leaves no position, so that the
// next operation starts again from the root. Every link a removal follows
// (the path down, the successor's way, the neighbours a merge may take) is
// checked before the first write, so that a tree whose links run in a cycle
// is refused with kDamagedIndex and left as it was.
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/index/btree.h"
#include "engine/index/btree_search.h"
#include "engine/index/index_format.h"
#include "engine/index/node_io.h"

namespace engine {

namespace {

// Removes entry at from the held node: it goes, child at becomes whichever of
// its two children is non-zero.
void RemoveEntry(IndexState& index, uint32_t at) {
  const uint32_t length = ix::KeyLength(index.header);
  uint8_t* node = index.node;
  const uint32_t count = ix::EntryCount(node);
  if (ix::Child(node, length, at) == 0) {
    ix::SetChild(node, length, at, ix::Child(node, length, at + 1));
  }
  const uint32_t from = ix::EntryOffset(length, at + 1);
  const uint32_t end = ix::EntryOffset(length, count);
  std::memmove(node + ix::EntryOffset(length, at), node + from, end - from);
  node[ix::kNodeCountOffset] = static_cast<uint8_t>(count - 1);
}

// Entry at of node (held) has two children: walks to its successor, entry 0
// of the node where child 0 runs out, extending the path. On success the
// successor's node is held and *successor names it. Nothing is written.
Status FindSuccessor(IndexState& index, uint16_t node, uint32_t at,
                     uint16_t* successor) {
  const uint32_t length = ix::KeyLength(index.header);
  uint16_t child = ix::Child(index.node, length, at + 1);
  Status status = PushPath(index, node, at + 1, child);
  if (status != kOk) return status;
  for (;;) {
    status = ReadNode(index, child);
    if (status != kOk) return status;
    const uint16_t below = ix::Child(index.node, length, 0);
    if (below == 0) break;
    status = PushPath(index, child, 0, below);
    if (status != kOk) return status;
    child = below;
  }
  if (ix::EntryCount(index.node) == 0) return kDamagedIndex;
  *successor = child;
  return kOk;
}

// Whether the path and node (held or not) describe a way down that a removal
// can follow and change: each ancestor's child at its path index is the node
// below it, and the neighbours a merge may take there (the children either
// side of that child) are not themselves nodes on the way. The walks refuse
// a node met twice on one way down (PushPath); this also holds for a path
// kept from an earlier call. Reads every ancestor into a buffer of its own
// (the held node stays held) and writes nothing; kDamagedIndex when a
// relation cannot hold.
Status CheckRemovalPath(const IndexState& index, uint16_t node) {
  const uint32_t length = ix::KeyLength(index.header);
  if (OnPath(index, node)) return kDamagedIndex;
  uint8_t parent[ix::kBlockSize];
  for (uint32_t k = 0; k < index.depth; ++k) {
    const PathEntry up = index.path[k];
    const uint16_t below = k + 1 < index.depth ? index.path[k + 1].node : node;
    const Status status = ReadNodeCopy(index, up.node, parent);
    if (status != kOk) return status;
    const uint32_t count = ix::EntryCount(parent);
    if (up.index > count || ix::Child(parent, length, up.index) != below) {
      return kDamagedIndex;
    }
    for (uint32_t side : {up.index - 1u, up.index + 1u}) {
      if (side > count) continue;  // no neighbour there (up.index - 1 wraps)
      const uint16_t neighbour = ix::Child(parent, length, side);
      if (neighbour == node || (neighbour != 0 && OnPath(index, neighbour))) {
        return kDamagedIndex;
      }
    }
  }
  return kOk;
}

// Whether children s and s + 1 of the parent copy in the work node
// are both present and fit into one node with the separator.
Status TryMerge(IndexState& index, uint32_t s, bool* fits) {
  const uint32_t length = ix::KeyLength(index.header);
  const uint16_t a = ix::Child(WorkNode(), length, s);
  const uint16_t b = ix::Child(WorkNode(), length, s + 1);
  *fits = false;
  if (a == 0 || b == 0) return kOk;
  if (a == b) return kDamagedIndex;
  Status status = ReadNode(index, a);
  if (status != kOk) return status;
  const uint32_t count_a = ix::EntryCount(index.node);
  status = ReadNode(index, b);
  if (status != kOk) return status;
  const uint32_t count_b = ix::EntryCount(index.node);
  *fits = count_a + count_b + 1 <= ix::KeysPerNode(index.header);
  return kOk;
}

// Merges children s and s + 1 of the parent copy in the work node
// into child s and frees child s + 1.
Status Merge(IndexState& index, uint32_t s) {
  const uint32_t length = ix::KeyLength(index.header);
  const uint32_t size = ix::EntrySize(length);
  uint8_t* work = WorkNode();
  const uint16_t a = ix::Child(work, length, s);
  const uint16_t b = ix::Child(work, length, s + 1);
  // The separator's key and record number wait in the work entry.
  std::memcpy(WorkEntry(), ix::EntryKey(work, length, s), length + 3);
  Status status = ReadNode(index, a);
  if (status != kOk) return status;
  std::memcpy(work, index.node, ix::kBlockSize);
  const uint32_t count_a = ix::EntryCount(work);
  status = ReadNode(index, b);
  if (status != kOk) return status;
  const uint32_t count_b = ix::EntryCount(index.node);
  uint8_t* separator = work + ix::EntryOffset(length, count_a);
  std::memcpy(separator, WorkEntry(), length + 3);
  // The separator's right child is B's child 0, then B's entries follow.
  std::memcpy(separator + length + 3, index.node + ix::kNodeChild0Offset,
              2 + count_b * size);
  work[ix::kNodeCountOffset] = static_cast<uint8_t>(count_a + 1 + count_b);
  status = FreeBlock(index, b);
  if (status != kOk) return status;
  std::memcpy(index.node, work, ix::kBlockSize);
  return WriteNode(index, a);
}

// Removes entry at of node (held), freeing an emptied node and merging an
// underfull one up the path to node.
// *written tells whether any block reached the file.
Status RemoveAndMerge(IndexState& index, uint16_t node, uint32_t at,
                      bool* written) {
  const uint32_t length = ix::KeyLength(index.header);
  const uint32_t capacity = ix::KeysPerNode(index.header);
  for (;;) {
    if (at >= ix::EntryCount(index.node)) return kDamagedIndex;
    RemoveEntry(index, at);
    if (ix::EntryCount(index.node) == 0) {
      const uint16_t below = ix::Child(index.node, length, 0);
      Status status = FreeBlock(index, node);
      if (status != kOk) return status;
      *written = true;
      if (ix::KeyCount(index.header) == 0 || index.depth == 0) {
        ix::SetRoot(index.header, below);
        return kOk;
      }
      const PathEntry up = index.path[--index.depth];
      status = ReadNode(index, up.node);
      if (status != kOk) return status;
      ix::SetChild(index.node, length, up.index, below);
      return WriteNode(index, up.node);
    }
    Status status = WriteNode(index, node);
    if (status != kOk) return status;
    *written = true;
    if (ix::EntryCount(index.node) >= capacity / 2 || index.depth == 0) {
      return kOk;
    }
    const PathEntry up = index.path[--index.depth];
    status = ReadNode(index, up.node);
    if (status != kOk) return status;
    std::memcpy(WorkNode(), index.node, ix::kBlockSize);
    const uint32_t parent_count = ix::EntryCount(WorkNode());
    const uint32_t j = up.index > parent_count ? parent_count : up.index;
    bool fits = false;
    uint32_t s = 0;
    if (j > 0) {
      s = j - 1;
      status = TryMerge(index, s, &fits);
      if (status != kOk) return status;
    }
    if (!fits && j < parent_count) {
      s = j;
      status = TryMerge(index, s, &fits);
      if (status != kOk) return status;
    }
    if (!fits) return kOk;
    status = Merge(index, s);
    if (status != kOk) return status;
    status = ReadNode(index, up.node);
    if (status != kOk) return status;
    node = up.node;
    at = s;
  }
}

// The position where key was, with the key that followed it loaded
// when that key lies in the node where the search ends.
Status PlaceAfterRemoval(IndexState& index, const uint8_t* key) {
  const Status status = FindKey(index, key, false);
  if (status == ERR_INDEX_EMPTY) {
    LoadNoEntry(index);
    return kOk;
  }
  if (status != ERR_KEY_NOT_FOUND && status != kOk) return status;
  if (index.current_index < ix::EntryCount(index.node)) {
    LoadEntry(index);
  } else {
    LoadNoEntry(index);
  }
  return kOk;
}

// Where a removal of key takes place: entry at of node holds key; from is
// the node whose entry goes (node itself, or the node of the successor for
// an inner entry, the path extended to it).
struct Removal {
  uint16_t node;
  uint32_t at;
  uint16_t from;
};

// Finds key for removal, through the held position when use_held (the
// current node searched for key, its path kept) or else from the root, and
// checks the way down (CheckRemovalPath). Nothing is written; on failure the
// path is as the search left it.
Status LocateRemoval(IndexState& index, const uint8_t* key, bool use_held,
                     Removal* removal) {
  const uint32_t length = ix::KeyLength(index.header);
  uint16_t node = index.current_node;
  uint32_t at = 0;
  bool found = false;
  Status status = kOk;
  if (use_held) {
    status = ReadNode(index, node);
    if (status == kOk) {
      found = SearchNode(index, key, &at);
    } else if (status != kDamagedIndex && status != ERR_NODE_ZERO) {
      return status;
    }
  }
  if (!found) {
    status = FindKey(index, key, false);
    if (status != kOk) return status;
    node = index.current_node;
    at = index.current_index;
  }
  uint16_t from = node;
  const uint8_t depth = index.depth;
  if (ix::Child(index.node, length, at) != 0 &&
      ix::Child(index.node, length, at + 1) != 0) {
    status = FindSuccessor(index, node, at, &from);
  }
  if (status == kOk) status = CheckRemovalPath(index, from);
  if (status != kOk) {
    index.depth = depth;
    return status;
  }
  *removal = Removal{node, at, from};
  return kOk;
}

Status DeleteKey(IndexState& index, const uint8_t* key) {
  Status status = CheckTreeGeometry(index.header);
  if (status != kOk) return status;
  const uint32_t keys = ix::KeyCount(index.header);
  if (keys == 0) return ERR_INDEX_EMPTY;
  const uint32_t length = ix::KeyLength(index.header);
  uint8_t before[ix::kDynamicHeaderBytes];
  std::memcpy(before, index.header, sizeof before);
  bool written = false;
  // The held path is used only while it belongs to the tree the header now
  // describes; after a reload or a rebuild the search starts at the root,
  // and so it does when the held path no longer matches the nodes.
  const bool held = index.current_node != 0 && index.path_stale == 0;
  Removal removal{};
  status = LocateRemoval(index, key, held, &removal);
  if (status == kDamagedIndex && held) {
    status = LocateRemoval(index, key, false, &removal);
  }
  if (status != kOk) return status;
  ix::SetKeyCount(index.header, keys - 1);
  if (removal.from != removal.node) {
    // The successor's key and record number take the place of the entry.
    status = ReadNode(index, removal.node);
    if (status == kOk) {
      std::memcpy(WorkNode(), index.node, ix::kBlockSize);
      status = ReadNode(index, removal.from);
    }
    if (status == kOk) {
      uint8_t* target = WorkNode() + ix::EntryOffset(length, removal.at);
      std::memcpy(target, ix::EntryKey(index.node, length, 0), length + 3);
      std::memcpy(index.node, WorkNode(), ix::kBlockSize);
      status = WriteNode(index, removal.node);
      if (status == kOk) written = true;
    }
    removal.at = 0;
  }
  if (status == kOk) status = ReadNode(index, removal.from);
  if (status == kOk) {
    status = RemoveAndMerge(index, removal.from, removal.at, &written);
  }
  if (status != kOk) {
    // Nothing reached the file: the header goes back to match it.
    if (!written) std::memcpy(index.header, before, sizeof before);
    ForgetPosition(index);
    return status;
  }
  return PlaceAfterRemoval(index, key);
}

}  // namespace

Status TreeDelete(IndexState& index, const uint8_t* key) {
  index.header_changed = 1;
  const Status status = DeleteKey(index, key);
  AfterCallHook();
  return status;
}

}  // namespace engine
