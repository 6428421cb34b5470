// reindex_levels.cpp - phase 3 of the rebuild: the upper levels, built
// bottom-up by moving the last key of every node up one level
// (reindex.h).
//
// A level's nodes are read and written back 32 at a time. Every node of the
// new level but its last closes with K entries; the child after its last
// entry names the following new node, and that pointer disappears when the
// level above takes the closed node's last key. A node emptied by giving up
// its only key stays in the file, unreferenced: the key moved up from it
// gets its child 0 (0 for a leaf) as the child before it.
#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/index/index_format.h"
#include "engine/index/reindex.h"

namespace engine {
namespace {

constexpr uint32_t kUpperAreaBytes = (kUpperBatchNodes + 1) * ix::kBlockSize;

struct Level {
  RebuildRun* run;
  uint8_t* building;  // the new node under construction
  uint8_t* batch;     // up to 32 nodes of the level below
  uint32_t next;      // block number of the node under construction
};

[[nodiscard]] Status WriteNode(const Level& level, const uint8_t* node,
                               uint32_t block) {
  const Status status = EnterOverwrite(*level.run);
  if (status != kOk) return status;
  return FileWriteAt(level.run->index->handle, block * ix::kBlockSize, node,
                     ix::kBlockSize);
}

// Takes the last entry of node (block c) up into the node under
// construction, closing that one first when it is full.
[[nodiscard]] Status MoveLastKeyUp(Level& level, uint8_t* node, uint32_t c) {
  const uint32_t L = level.run->key_length;
  const uint32_t K = level.run->keys_per_node;
  const uint32_t count = ix::EntryCount(node);
  const uint32_t last = ix::EntryOffset(L, count - 1);
  uint8_t entry[ix::kMaxKeyLength + 3];
  std::memcpy(entry, node + last, L + 3);
  std::memset(node + last, 0, ix::kBlockSize - last);
  node[ix::kNodeCountOffset] = static_cast<uint8_t>(count - 1);
  const uint16_t child_before =
      count == 1 ? ix::Child(node, L, 0) : static_cast<uint16_t>(c);

  uint8_t* building = level.building;
  if (ix::EntryCount(building) == K) {
    ix::SetChild(building, L, K, static_cast<uint16_t>(level.next + 1));
    const Status status = WriteNode(level, building, level.next);
    if (status != kOk) return status;
    ++level.next;
    std::memset(building, 0, ix::kBlockSize);
  }
  const uint32_t at = ix::EntryCount(building);
  ix::SetChild(building, L, at, child_before);
  std::memcpy(building + ix::EntryOffset(L, at), entry, L + 3);
  building[ix::kNodeCountOffset] = static_cast<uint8_t>(at + 1);
  return kOk;
}

// Builds the level above blocks first to last; *top gets the block number
// of its last node.
[[nodiscard]] Status BuildLevel(Level& level, uint32_t first, uint32_t last,
                                uint32_t* top) {
  const uint16_t handle = level.run->index->handle;
  level.next = last + 1;
  std::memset(level.building, 0, ix::kBlockSize);
  for (uint32_t start = first; start <= last; start += kUpperBatchNodes) {
    uint32_t nodes = last - start + 1;
    if (nodes > kUpperBatchNodes) nodes = kUpperBatchNodes;
    const uint32_t bytes = nodes * ix::kBlockSize;
    uint32_t got = 0;
    Status status =
        FileReadAt(handle, start * ix::kBlockSize, level.batch, bytes, &got);
    if (status != kOk) return status;
    if (got < bytes) return ERR_SHORT_READ;
    for (uint32_t i = 0; i < nodes; ++i) {
      uint8_t* node = level.batch + i * ix::kBlockSize;
      if (ix::EntryCount(node) == 0) continue;
      status = MoveLastKeyUp(level, node, start + i);
      if (status != kOk) return status;
    }
    status = EnterOverwrite(*level.run);
    if (status != kOk) return status;
    status = FileWriteAt(handle, start * ix::kBlockSize, level.batch, bytes);
    if (status != kOk) return status;
  }
  const Status status = WriteNode(level, level.building, level.next);
  if (status != kOk) return status;
  *top = level.next;
  return kOk;
}

}  // namespace

Status BuildUpperLevels(RebuildRun& run) {
  RebuildBlock area;
  Status status = BlockAlloc(ParagraphsFor(kUpperAreaBytes), &area.address);
  if (status != kOk) return status;
  Level level{};
  level.run = &run;
  level.building = area.bytes();
  level.batch = area.bytes() + ix::kBlockSize;
  uint32_t first = 1;
  uint32_t last = run.leaves;
  while (last > first) {
    uint32_t top = 0;
    status = BuildLevel(level, first, last, &top);
    if (status != kOk) return status;
    first = last + 1;
    last = top;
  }
  run.root = static_cast<uint16_t>(last);
  return kOk;
}

}  // namespace engine
