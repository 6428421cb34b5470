// node_io.cpp - node reads and writes, block allocation and the free list.
#include "engine/index/node_io.h"

#include <algorithm>
#include <cstring>

#include "engine/core/file_services.h"
#include "engine/index/index_format.h"
#include "engine/index/index_journal.h"

namespace engine {

namespace {

constexpr uint16_t kNoBlockLeft = 65535;  // next block value with none left

uint32_t BlockOffset(uint16_t number) {
  return static_cast<uint32_t>(number) * ix::kBlockSize;
}

// Reads block number into buffer; 65533 when fewer than 512 bytes come back.
Status ReadBlock(const IndexState& index, uint16_t number, uint8_t* buffer) {
  uint32_t read = 0;
  const Status status = FileReadViewAt(index.handle, BlockOffset(number),
                                       buffer, ix::kBlockSize, &read);
  if (status != kOk) return status;
  return read < ix::kBlockSize ? Status{ERR_SHORT_READ} : kOk;
}

// Reads and checks the free block number into buffer; *link gets its link.
Status ReadFreeBlock(const IndexState& index, uint16_t number, uint8_t* buffer,
                     uint16_t* link) {
  if (number >= ix::NextBlock(index.header)) return kDamagedIndex;
  const Status status = ReadBlock(index, number, buffer);
  if (status != kOk) return status;
  if (!FreeBlockWellFormed(index.header, buffer, number)) return kDamagedIndex;
  *link = ix::Get16(buffer);
  return kOk;
}

}  // namespace

Status CheckTreeGeometry(const uint8_t* header) {
  const uint32_t length = ix::KeyLength(header);
  const uint32_t capacity = ix::KeysPerNode(header);
  if (length < 1 || length > ix::kMaxKeyLength) return kDamagedIndex;
  // capacity above 509 / (L + 5), without the division on every call.
  if (capacity < 2 || capacity * (length + 5) > ix::kNodeCapacityBytes)
    return kDamagedIndex;
  return kOk;
}

bool NodeWellFormed(const uint8_t* header, const uint8_t* node,
                    uint32_t limit) {
  const uint32_t length = ix::KeyLength(header);
  const uint32_t count = ix::EntryCount(node);
  if (count > ix::KeysPerNode(header)) return false;
  // The largest child number, in one pass without an exit per child: every
  // read of a node runs this.
  const uint32_t stride = ix::EntrySize(length);
  const uint8_t* child = node + ix::kNodeChild0Offset;
  uint32_t largest = 0;
  for (uint32_t i = 0; i <= count; ++i, child += stride) {
    const uint32_t number = ix::Get16(child);
    largest = number > largest ? number : largest;
  }
  return largest < limit;
}

bool FreeBlockWellFormed(const uint8_t* header, const uint8_t* block,
                         uint16_t number) {
  const uint16_t link = ix::Get16(block);
  if (link >= ix::NextBlock(header) || link == number) return false;
  for (uint32_t i = 2; i < ix::kBlockSize; ++i) {
    if (block[i] != 0) return false;
  }
  return true;
}

namespace {

// The blocks the file holds now, for a unit that only reads; 0 when its
// length cannot be had.
uint32_t BlocksInFile(const IndexState& index) {
  uint32_t size = 0;
  if (!index.reading || FileSize(index.handle, &size) != kOk) return 0;
  return size / ix::kBlockSize;
}

// Reads node number into buffer and checks it (rule 2). The file's length
// is asked only when the header's next block would refuse the node.
Status ReadCheckedNode(const IndexState& index, uint16_t number,
                       uint8_t* buffer) {
  if (number == 0) return ERR_NODE_ZERO;
  uint32_t limit = ix::NextBlock(index.header);
  if (number >= limit) {
    limit = std::max(limit, BlocksInFile(index));
    if (number >= limit) return kDamagedIndex;
  }
  const Status status = ReadBlock(index, number, buffer);
  if (status != kOk) return status;
  if (NodeWellFormed(index.header, buffer, limit)) return kOk;
  if (limit == ix::NextBlock(index.header)) {
    limit = std::max(limit, BlocksInFile(index));
  }
  return NodeWellFormed(index.header, buffer, limit) ? kOk : kDamagedIndex;
}

}  // namespace

Status ReadNode(IndexState& index, uint16_t number) {
  if (number != 0 && index.buffered_node == number) return kOk;
  DropNode(index);
  const Status status = ReadCheckedNode(index, number, index.node);
  if (status != kOk) return status;
  index.buffered_node = number;
  index.node_tail_zero = 0;
  return kOk;
}

void PrefetchNode(const IndexState& index, uint16_t number) {
  if (number == 0 || number >= ix::NextBlock(index.header)) return;
  FilePrefetch(index.handle, BlockOffset(number), ix::kBlockSize);
}

Status ReadNodeCopy(const IndexState& index, uint16_t number, uint8_t* buffer) {
  if (number != 0 && index.buffered_node == number) {
    std::memcpy(buffer, index.node, ix::kBlockSize);
    return kOk;
  }
  return ReadCheckedNode(index, number, buffer);
}

namespace {

// WriteNode with the journal's save of the block's old bytes as journal
// does it; zero_tail false when the bytes after the last entry are zeros
// already.
template <typename Journal>
Status WriteJournaledNode(IndexState& index, uint16_t number, bool zero_tail,
                          Journal journal) {
  if (number == 0) {
    DropNode(index);
    return ERR_NODE_ZERO;
  }
  if (zero_tail) {
    const uint32_t length = ix::KeyLength(index.header);
    uint32_t end = ix::EntryOffset(length, ix::EntryCount(index.node));
    if (end > ix::kBlockSize) end = ix::kBlockSize;
    std::memset(index.node + end, 0, ix::kBlockSize - end);
  }
  Status status = journal();
  if (status == kOk)
    status = FileWriteViewAt(index.handle, BlockOffset(number), index.node,
                             ix::kBlockSize);
  if (status != kOk) {
    DropNode(index);
    return status;
  }
  index.buffered_node = number;
  index.node_tail_zero = 1;
  return kOk;
}

}  // namespace

Status WriteNode(IndexState& index, uint16_t number) {
  return WriteJournaledNode(index, number, true,
                            [&] { return JournalBlock(index, number); });
}

Status WriteNodePart(IndexState& index, uint16_t number, uint8_t old_first,
                     uint32_t offset, const uint8_t* old, uint32_t length) {
  // The caller's node has only zeros after its bytes that changed.
  return WriteJournaledNode(index, number, false, [&] {
    return JournalBlockPart(index, number, old_first, offset, old, length);
  });
}

Status AllocateBlock(IndexState& index, uint16_t* number) {
  const uint16_t head = ix::FreeHead(index.header);
  if (head != 0) {
    DropNode(index);
    uint16_t link = 0;
    const Status status = ReadFreeBlock(index, head, index.node, &link);
    if (status != kOk) return status;
    ix::SetFreeHead(index.header, link);
    *number = head;
  } else {
    const uint16_t next = ix::NextBlock(index.header);
    if (next >= kNoBlockLeft) return ERR_INDEX_FULL;
    ix::SetNextBlock(index.header, static_cast<uint16_t>(next + 1));
    *number = next;
  }
  std::memset(index.node, 0, ix::kBlockSize);
  index.buffered_node = *number;
  index.node_tail_zero = 1;
  return kOk;
}

Status FreeBlock(IndexState& index, uint16_t number) {
  DropNode(index);
  if (number == 0) return ERR_NODE_ZERO;
  std::memset(index.node, 0, ix::kBlockSize);
  ix::Put16(index.node, ix::FreeHead(index.header));
  Status status = JournalBlock(index, number);
  if (status == kOk)
    status = FileWriteViewAt(index.handle, BlockOffset(number), index.node,
                             ix::kBlockSize);
  if (status != kOk) return status;
  ix::SetFreeHead(index.header, number);
  return kOk;
}

Status CountFreeNumbers(IndexState& index, uint32_t want, uint32_t* have) {
  // The list is handed out first, so its blocks are the ones checked.
  uint16_t seen[kMaxCountedFree];
  uint32_t listed = 0;
  uint16_t block = ix::FreeHead(index.header);
  uint8_t buffer[ix::kBlockSize];
  while (listed < want && listed < kMaxCountedFree && block != 0) {
    for (uint32_t i = 0; i < listed; ++i) {
      if (seen[i] == block) return kDamagedIndex;  // the list runs in a cycle
    }
    uint16_t link = 0;
    const Status status = ReadFreeBlock(index, block, buffer, &link);
    if (status != kOk) return status;
    seen[listed++] = block;
    block = link;
  }
  const uint16_t next = ix::NextBlock(index.header);
  *have = listed + (kNoBlockLeft > next ? kNoBlockLeft - next : 0u);
  return kOk;
}

}  // namespace engine
