// index_check.cpp - the walk behind CheckIndex and CheckIndexFile.
#include "engine/index/index_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/engine_call.h"
#include "engine/core/file_services.h"
#include "engine/core/memory_blocks.h"
#include "engine/index/index_format.h"
#include "engine/index/keys.h"
#include "engine/index/node_io.h"

namespace engine {

namespace {

// Size of the frame stack in CheckTree, and so the deepest tree the walk accepts.
constexpr uint32_t kMaxLevels = ix::kMaxDepth + 1;
// Block numbers have 16 bits, so one bit for each takes 8192 bytes.
constexpr uint32_t kBitmapBytes = 65536 / 8;

// One check over one file: the header, the blocks and the marks.
struct Check {
  uint16_t handle;
  const uint8_t* header;
  uint8_t* marks;  // one bit per block number
  IndexCheckReport* report;
};

// Records the block and the message, cut to the size of the report's field, and returns
// kDamagedIndex so that a caller can write return Fault(...). The arguments must match the format,
// since nothing here checks them.
Status Fault(Check& check, uint16_t block, const char* format, ...) {
  check.report->block = block;
  va_list args;
  va_start(args, format);
  std::vsnprintf(check.report->fault, sizeof check.report->fault, format, args);
  va_end(args);
  return kDamagedIndex;
}

// Block 19 is bit 3 of byte 2.
bool Marked(const Check& check, uint16_t block) {
  return (check.marks[block / 8] >> (block % 8)) & 1;
}
void Mark(Check& check, uint16_t block) {
  check.marks[block / 8] |= static_cast<uint8_t>(1u << (block % 8));
}

Status ReadBlock(Check& check, uint16_t block, uint8_t* buffer) {
  uint32_t read = 0;
  const Status status =
      FileReadAt(check.handle, static_cast<uint32_t>(block) * ix::kBlockSize,
                 buffer, ix::kBlockSize, &read);
  if (status != kOk) return status;
  // A short read counts as damage, unlike a failed read, whose own status goes back to the caller.
  if (read < ix::kBlockSize) {
    return Fault(check, block, "block %u lies beyond the end of the file",
                 block);
  }
  return kOk;
}

Status CheckHeader(Check& check) {
  const uint8_t* h = check.header;
  if (h[ix::kSignatureOffset] != ix::kSignature) {
    return Fault(check, 0, "signature is 0x%02X, not 0x14",
                 h[ix::kSignatureOffset]);
  }
  // The key definition by the rules open takes it by.
  const char* fault = nullptr;
  if (CheckKeyLayout(h, &fault) != kOk) return Fault(check, 0, "%s", fault);
  // Block 0 is the header itself, so the next block to hand out is at least 1.
  if (ix::NextBlock(h) < 1) return Fault(check, 0, "next block is 0");
  const bool empty_root = ix::Root(h) == 0;
  // A root of 0 means an empty index; either sign of emptiness without the other is a fault.
  if (empty_root != (ix::KeyCount(h) == 0)) {
    return Fault(check, 0, "root %u does not agree with key count %u",
                 ix::Root(h), ix::KeyCount(h));
  }
  return kOk;
}

// One level of the in-order walk: the node and the next step in it (step 2i
// descends into child i, step 2i + 1 visits entry i).
struct Frame {
  // With two entries the steps run 0 to 4: child 0, entry 0, child 1, entry 1, child 2.
  uint16_t block;
  uint32_t step;
  uint8_t node[ix::kBlockSize];
};

// Takes a block into the walk. The number is checked against the header before the read, and the
// mark stops the walk from following a loop or a node with two parents. The entry count is checked
// here because CheckTree uses it to find children and entries inside the block.
Status EnterNode(Check& check, uint16_t block, Frame* frame) {
  const uint8_t* h = check.header;
  if (block >= ix::NextBlock(h)) {
    return Fault(check, block, "node %u lies at or beyond next block %u", block,
                 ix::NextBlock(h));
  }
  if (Marked(check, block)) {
    return Fault(check, block, "node %u is reached twice", block);
  }
  Mark(check, block);
  const Status status = ReadBlock(check, block, frame->node);
  if (status != kOk) return status;
  frame->block = block;
  frame->step = 0;
  const uint32_t count = ix::EntryCount(frame->node);
  if (count < 1 || count > ix::KeysPerNode(h)) {
    return Fault(check, block, "node %u holds %u entries, not 1 to %u", block,
                 count, ix::KeysPerNode(h));
  }
  ++check.report->nodes;
  return kOk;
}

Status CheckTree(Check& check) {
  const uint8_t* h = check.header;
  const uint32_t length = ix::KeyLength(h);
  if (ix::Root(h) == 0) return kOk;
  Frame stack[kMaxLevels];
  uint32_t depth = 1;
  Status status = EnterNode(check, ix::Root(h), &stack[0]);
  if (status != kOk) return status;
  check.report->levels = 1;
  // A copy, not a pointer, because the node that held the last key may already have been
  // overwritten by a sibling in the same frame.
  uint8_t previous[ix::kMaxKeyLength];
  bool have_previous = false;
  while (depth > 0) {
    Frame& frame = stack[depth - 1];
    const uint32_t count = ix::EntryCount(frame.node);
    if (frame.step > 2 * count) {
      --depth;
      continue;
    }
    // The step moves on before the descent, so that coming back from child i goes straight to
    // entry i.
    const uint32_t step = frame.step++;
    const uint32_t i = step / 2;
    if (step % 2 == 0) {
      const uint16_t child = ix::Child(frame.node, length, i);
      if (child == 0) continue;
      // Tested before stack[depth] is filled, which would otherwise be one past the array.
      if (depth == kMaxLevels) {
        return Fault(check, frame.block, "the tree is deeper than %u levels",
                     kMaxLevels);
      }
      status = EnterNode(check, child, &stack[depth]);
      if (status != kOk) return status;
      ++depth;
      if (depth > check.report->levels) check.report->levels = depth;
      continue;
    }
    const uint8_t* key = ix::EntryKey(frame.node, length, i);
    if (ix::EntryRecord(frame.node, length, i) == 0) {
      return Fault(check, frame.block, "entry %u of node %u has record 0", i,
                   frame.block);
    }
    // Equal keys are a fault too: duplicates in a non-unique index differ in their enumerator.
    if (have_previous && CompareKeys(h, previous, key) >= 0) {
      return Fault(check, frame.block,
                   "entry %u of node %u does not sort after the key before it",
                   i, frame.block);
    }
    std::memcpy(previous, key, length);
    have_previous = true;
    ++check.report->keys;
  }
  if (check.report->keys != ix::KeyCount(h)) {
    return Fault(check, 0, "key count %u, but %u entries are reachable",
                 ix::KeyCount(h), check.report->keys);
  }
  return kOk;
}

// Follows the list from the header; the first two bytes of a free block name the next and the rest
// must be zero. The marks left by CheckTree are still set, so this catches a block both in the
// tree and in the list, as well as a list that loops.
Status CheckFreeList(Check& check) {
  uint8_t block[ix::kBlockSize];
  uint16_t number = ix::FreeHead(check.header);
  while (number != 0) {
    if (number >= ix::NextBlock(check.header)) {
      return Fault(check, number, "free block %u lies at or beyond next block",
                   number);
    }
    if (Marked(check, number)) {
      return Fault(check, number, "free block %u is already in use or listed",
                   number);
    }
    Mark(check, number);
    const Status status = ReadBlock(check, number, block);
    if (status != kOk) return status;
    for (uint32_t i = 2; i < ix::kBlockSize; ++i) {
      if (block[i] != 0) {
        return Fault(check, number, "free block %u holds data at byte %u",
                     number, i);
      }
    }
    ++check.report->free_blocks;
    number = ix::Get16(block);
  }
  return kOk;
}

// Runs last, since it looks only at blocks that neither the tree nor the free list has marked.
Status CheckEveryBlock(Check& check) {
  uint8_t block[ix::kBlockSize];
  const uint16_t next = ix::NextBlock(check.header);
  for (uint32_t number = 1; number < next; ++number) {
    const uint16_t n = static_cast<uint16_t>(number);
    if (Marked(check, n)) continue;
    const Status status = ReadBlock(check, n, block);
    if (status != kOk) return status;
    if (ix::EntryCount(block) != 0) {
      return Fault(check, n, "block %u is neither reachable nor free", n);
    }
    // A rebuild empties at most the last node of each level, by moving its
    // only key up.
    if (++check.report->leftovers > check.report->levels) {
      return Fault(check, n,
                   "block %u is one unreferenced empty block more than the "
                   "tree has levels",
                   n);
    }
  }
  return kOk;
}

Status RunCheck(uint16_t handle, const uint8_t* header,
                IndexCheckReport* report) {
  *report = IndexCheckReport{};
  void* marks = nullptr;
  Status status = BlockAlloc(ParagraphsFor(kBitmapBytes), &marks);
  if (status != kOk) return status;
  Check check{handle, header, static_cast<uint8_t*>(marks), report};
  // The order matters: the later checks read the root, key length and next block from a header
  // already checked, and each builds on the marks of the one before.
  status = CheckHeader(check);
  if (status == kOk) status = CheckTree(check);
  if (status == kOk) status = CheckFreeList(check);
  if (status == kOk) status = CheckEveryBlock(check);
  const Status freed = BlockFree(marks);
  // The result of the check comes first; a failure to free shows only when the index passed.
  return status != kOk ? status : freed;
}

}  // namespace

// Uses the header held in memory by the open index, while the other blocks are read from the file.
Status CheckIndex(const IndexState& index, IndexCheckReport* report) {
  return RunCheck(index.handle, index.header, report);
}

Status CheckIndexFile(const char* name, IndexCheckReport* report) {
  *report = IndexCheckReport{};
  uint16_t handle = 0;
  Status status = FileOpen(name, OPEN_READ | SHARE_DENY_NONE, &handle);
  if (status != kOk) return status;
  uint8_t header[ix::kBlockSize];
  uint32_t read = 0;
  status = FileReadAt(handle, 0, header, ix::kBlockSize, &read);
  if (status == kOk && read < ix::kBlockSize) {
    // Written straight into the report, as there is no Check yet for Fault to use.
    std::snprintf(report->fault, sizeof report->fault,
                  "the file is shorter than its header");
    status = kDamagedIndex;
  }
  if (status == kOk) status = RunCheck(handle, header, report);
  // Reached on every path after a successful open, so the handle is given back even when the index
  // is damaged.
  const Status closed = FileClose(handle);
  return status != kOk ? status : closed;
}

}  // namespace engine
