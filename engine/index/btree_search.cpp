// btree_search.cpp - reset, find, next, prev, first and last on one index.
//
// The walks keep the position fields up to date as they go, so that a unit
// abandoned by a failed read leaves the position where it was reached, with
// the path still leading to current_node.
#include "engine/index/btree_search.h"

#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/index/btree.h"
#include "engine/index/index_format.h"
#include "engine/index/key_order.h"
#include "engine/index/keys.h"
#include "engine/index/node_io.h"

namespace engine {

namespace {

uint32_t KeyLengthOf(const IndexState& index) {
  return ix::KeyLength(index.header);
}

uint32_t HeldCount(const IndexState& index) {
  return ix::EntryCount(index.node);
}

void SetPosition(IndexState& index, uint16_t node, int32_t entry,
                 uint8_t between) {
  index.current_node = node;
  index.current_index = entry < 0 ? kBeforeFirst : static_cast<uint8_t>(entry);
  index.between = between;
  index.search_leaf = 0;
}

// Runs step as a unit that only reads (IndexState::reading set while it
// runs), then the hook; passes its status through.
template <typename Step>
Status ReadingUnit(IndexState& index, Step step) {
  index.reading = 1;
  const Status status = step();
  index.reading = 0;
  AfterCallHook();
  return status;
}

}  // namespace

bool SearchNode(const IndexState& index, const uint8_t* key, uint32_t* at) {
  const uint32_t length = KeyLengthOf(index);
  const uint32_t count = HeldCount(index);
  // The binary search over the order of the key's kind; the outcome of each
  // probe picks the new bounds without a branch.
  return VisitKeyOrder(index.header, [&](auto order) {
    uint32_t low = 0;
    uint32_t high = count;
    bool equal = false;
    while (low < high) {
      const uint32_t middle = (low + high) / 2;
      const int d = order(ix::EntryKey(index.node, length, middle), key);
      const bool below = d < 0;
      low = below ? middle + 1 : low;
      high = below ? high : middle;
      equal = below ? equal : d == 0;
    }
    *at = low;
    return equal && low < count;
  });
}

void LoadNoEntry(IndexState& index) {
  std::memset(index.current_key, 0, sizeof index.current_key);
  index.current_recno = 0;
}

bool OnPath(const IndexState& index, uint16_t block) {
  for (uint32_t k = 0; k < index.depth; ++k) {
    if (index.path[k].node == block) return true;
  }
  return false;
}

Status PushPath(IndexState& index, uint16_t node, uint32_t child,
                uint16_t below) {
  if (index.depth >= ix::kMaxDepth) return ERR_TREE_TOO_DEEP;
  index.path[index.depth++] = PathEntry{node, static_cast<uint8_t>(child), 1};
  return OnPath(index, below) ? kDamagedIndex : kOk;
}

void ResetPosition(IndexState& index) {
  index.search_leaf = 0;
  index.current_node = 0;
  index.current_index = 0;
  index.between = 0;
  index.depth = 0;
  index.path_stale = 0;
  index.current_recno = 0;
}

void ForgetPosition(IndexState& index) {
  index.search_leaf = 0;
  index.current_node = 0;
  index.current_index = 0;
  index.depth = 0;
}

Status FindKey(IndexState& index, const uint8_t* key, bool load) {
  Status status = CheckTreeGeometry(index.header);
  if (status != kOk) return status;
  if (ix::KeyCount(index.header) == 0) {
    ResetPosition(index);
    return ERR_INDEX_EMPTY;
  }
  const uint32_t length = KeyLengthOf(index);
  index.depth = 0;
  index.path_stale = 0;
  bool bounded = false;
  uint16_t node = ix::Root(index.header);
  for (;;) {
    SetPosition(index, node, 0, 1);
    status = ReadNode(index, node);
    if (status != kOk) return status;
    uint32_t at = 0;
    const bool found = SearchNode(index, key, &at);
    SetPosition(index, node, static_cast<int32_t>(at), found ? 0 : 1);
    const uint16_t child = ix::Child(index.node, length, at);
    if (found || child == 0) {
      // A key found in an inner node has a child on its left.
      index.search_leaf = child == 0 ? node : 0;
      index.search_bounded = bounded;
      if (!found) return ERR_KEY_NOT_FOUND;
      if (load) LoadEntry(index);
      return kOk;
    }
    if (at < HeldCount(index)) {
      ix::CopyKey(index.search_bound, ix::EntryKey(index.node, length, at),
                  length);
      bounded = true;
    }
    status = PushPath(index, node, at, child);
    if (status != kOk) return status;
    node = child;
  }
}

Status FindStorePlace(IndexState& index, const uint8_t* key) {
  const uint16_t leaf = index.search_leaf;
  if (leaf == 0 || index.path_stale != 0 || leaf != index.current_node ||
      leaf != index.buffered_node)
    return FindKey(index, key, false);
  uint32_t at = 0;
  const bool found = SearchNode(index, key, &at);
  // At entry 0 the key may sort before the leaf's lower bound, which the
  // path does not keep.
  if (at == 0 || ix::Child(index.node, KeyLengthOf(index), at) != 0 ||
      (index.search_bounded &&
       CompareKeys(index.header, key, index.search_bound) >= 0))
    return FindKey(index, key, false);
  SetPosition(index, leaf, static_cast<int32_t>(at), found ? 0 : 1);
  index.search_leaf = leaf;
  return found ? kOk : Status{ERR_KEY_NOT_FOUND};
}

Status StepNextAcross(IndexState& index) {
  Status status = CheckTreeGeometry(index.header);
  if (status != kOk) return status;
  if (ix::KeyCount(index.header) == 0) {
    ResetPosition(index);
    return ERR_INDEX_EMPTY;
  }
  const uint32_t length = KeyLengthOf(index);
  uint16_t node = index.current_node;
  uint32_t at = 0;
  bool descend = true;
  if (node == 0) {
    index.depth = 0;
    index.path_stale = 0;
    node = ix::Root(index.header);
  } else if (index.between == 0) {
    at = index.current_index == kBeforeFirst ? 0 : index.current_index + 1u;
  } else {
    at = index.current_index;
    descend = false;
  }
  // The position stays as it was until its node is read.
  if (index.current_node == 0) SetPosition(index, node, 0, 1);
  status = ReadNode(index, node);
  if (status != kOk) return status;
  if (at > HeldCount(index)) at = HeldCount(index);
  while (descend) {
    const uint16_t child = ix::Child(index.node, length, at);
    if (child == 0) break;
    // The walk goes on to the next child once this one is done.
    if (at < HeldCount(index))
      PrefetchNode(index, ix::Child(index.node, length, at + 1));
    status = PushPath(index, node, at, child);
    if (status != kOk) return status;
    node = child;
    at = 0;
    SetPosition(index, node, 0, 1);
    status = ReadNode(index, node);
    if (status != kOk) return status;
  }
  for (;;) {
    if (at < HeldCount(index)) {
      SetPosition(index, node, static_cast<int32_t>(at), 0);
      LoadEntry(index);
      return kOk;
    }
    if (index.depth == 0) {
      SetPosition(index, node, static_cast<int32_t>(HeldCount(index)), 1);
      return ERR_END_OF_INDEX;
    }
    const PathEntry up = index.path[--index.depth];
    node = up.node;
    at = up.index;
    SetPosition(index, node, static_cast<int32_t>(at), 1);
    status = ReadNode(index, node);
    if (status != kOk) return status;
  }
}

Status StepPrev(IndexState& index) {
  Status status = CheckTreeGeometry(index.header);
  if (status != kOk) return status;
  if (ix::KeyCount(index.header) == 0) {
    ResetPosition(index);
    return ERR_INDEX_EMPTY;
  }
  if (index.current_node == 0) return ERR_START_OF_INDEX;
  const uint32_t length = KeyLengthOf(index);
  uint16_t node = index.current_node;
  // A gap before entry i counts as entry i; the step goes to the entry
  // before it (-1: before entry 0).
  int32_t at = index.current_index == kBeforeFirst
                   ? -1
                   : static_cast<int32_t>(index.current_index) - 1;
  status = ReadNode(index, node);
  if (status != kOk) return status;
  const int32_t last = static_cast<int32_t>(HeldCount(index)) - 1;
  if (at > last) at = last;
  for (;;) {
    const uint16_t child =
        ix::Child(index.node, length, static_cast<uint32_t>(at + 1));
    if (child == 0) break;
    status = PushPath(index, node, static_cast<uint32_t>(at + 1), child);
    if (status != kOk) return status;
    node = child;
    SetPosition(index, node, -1, 1);
    status = ReadNode(index, node);
    if (status != kOk) return status;
    at = static_cast<int32_t>(HeldCount(index)) - 1;
    SetPosition(index, node, at, 1);
  }
  for (;;) {
    if (at >= 0) {
      SetPosition(index, node, at, 0);
      LoadEntry(index);
      return kOk;
    }
    if (index.depth == 0) {
      ResetPosition(index);
      return ERR_START_OF_INDEX;
    }
    const PathEntry up = index.path[--index.depth];
    node = up.node;
    SetPosition(index, node, static_cast<int32_t>(up.index), 1);
    status = ReadNode(index, node);
    if (status != kOk) return status;
    at = static_cast<int32_t>(up.index) - 1;
    const int32_t top = static_cast<int32_t>(HeldCount(index)) - 1;
    if (at > top) at = top;
  }
}

void TreeReset(IndexState& index) {
  ResetPosition(index);
  AfterCallHook();
}

Status TreeFind(IndexState& index, const uint8_t* key) {
  return ReadingUnit(index, [&] { return FindKey(index, key, true); });
}

Status TreeNext(IndexState& index) {
  return ReadingUnit(index, [&] { return StepNext(index); });
}

Status TreePrev(IndexState& index) {
  return ReadingUnit(index, [&] { return StepPrev(index); });
}

Status TreeFirst(IndexState& index) {
  TreeReset(index);
  return TreeNext(index);
}

Status TreeLast(IndexState& index) {
  Status status = CheckTreeGeometry(index.header);
  if (status != kOk) return status;
  uint8_t largest[ix::kMaxKeyLength];
  LargestKey(index.header, largest);
  status = TreeFind(index, largest);
  if (status == ERR_KEY_NOT_FOUND) return TreePrev(index);
  if (status != kOk) return status;
  // A stored key equals the largest key: step past every key after it. A
  // sound tree has fewer keys after it than it counts; a damaged one that
  // reaches the same subtree again and again is refused.
  uint32_t steps_left = ix::KeyCount(index.header);
  do {
    if (steps_left-- == 0) return kDamagedIndex;
    status = TreeNext(index);
  } while (status == kOk);
  if (status == ERR_END_OF_INDEX) return TreePrev(index);
  return status;
}

}  // namespace engine
