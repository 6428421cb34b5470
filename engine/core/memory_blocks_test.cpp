// Memory blocks: the 254-slot table, the size limit, refusals from the
// system and release of blocks the engine did not hand out.
#include "engine/core/memory_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/engine_state.h"
#include "platform/dos/dos_seams.h"
#include "testing/engine_fixture.h"

namespace {

using engine::BlockAlloc;
using engine::BlockFree;
using testing_support::EngineTest;

// Checks BlockAlloc, BlockFree and LargestFreeBlock through their results and through the slot
// table in the engine's global state. The tests compare the table with its own earlier count
// instead of assuming it starts empty. The dos seams stand in for a system that refuses memory or
// reports a chosen free size.
class MemoryBlocksTest : public EngineTest {};

// Counts by address, the same field BlockAlloc looks at to find a free slot.
int SlotsInUse() {
  int used = 0;
  for (const auto& slot : engine::Engine().memory_blocks)
    if (slot.address != nullptr) ++used;
  return used;
}

TEST_F(MemoryBlocksTest, BlocksAreZeroFilledAndWritable) {
  void* block = nullptr;
  ASSERT_EQ(BlockAlloc(4094, &block), 0);
  const auto* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < 4094 * 16; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // Writes all 65,504 bytes, so the far end of the largest block is touched too.
  std::memset(block, 0xAB, 4094 * 16);
  EXPECT_EQ(BlockFree(block), 0);
}

TEST_F(MemoryBlocksTest, The255thBlockFailsWith8AndLeavesTheTable) {
  const int before = SlotsInUse();
  std::vector<void*> blocks;
  // Starts at the slots already taken, so the loop fills the table exactly to 254.
  for (int i = before; i < 254; ++i) {
    void* block = nullptr;
    ASSERT_EQ(BlockAlloc(1, &block), 0) << i;
    blocks.push_back(block);
  }
  // Non-null on entry, so the null check below proves that BlockAlloc cleared it.
  void* extra = reinterpret_cast<void*>(1);
  EXPECT_EQ(BlockAlloc(1, &extra), ERR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(SlotsInUse(), 254);
  for (void* block : blocks) EXPECT_EQ(BlockFree(block), 0);
  EXPECT_EQ(SlotsInUse(), before);
}

TEST_F(MemoryBlocksTest, RefusalsLeaveTheTableUnchanged) {
  struct Case {
    const char* what;
    uint16_t paragraphs;
    uint16_t seam_status;  // 0: no seam
    uint16_t expected;
  } cases[] = {
      {"above 4094 paragraphs", 4095, 0, ERR_NOT_ENOUGH_MEMORY},
      {"system refuses", 1, ERR_NOT_ENOUGH_MEMORY, ERR_NOT_ENOUGH_MEMORY},
      {"cannot be fixed in place", 1, ERR_INVALID_BLOCK, ERR_INVALID_BLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = SlotsInUse();
    if (c.seam_status != 0) dos::seams::FailAllocNth(1, c.seam_status);
    void* block = nullptr;
    EXPECT_EQ(BlockAlloc(c.paragraphs, &block), c.expected);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(SlotsInUse(), before);
    // Runs after every case, so that a refusal set up for one does not reach the next.
    dos::seams::FailAllocNth(0, 0);
  }
}

TEST_F(MemoryBlocksTest, FreeingWhatWasNotHandedOutGives9) {
  int local = 0;
  EXPECT_EQ(BlockFree(&local), ERR_INVALID_BLOCK);
  EXPECT_EQ(BlockFree(nullptr), ERR_INVALID_BLOCK);
  void* block = nullptr;
  ASSERT_EQ(BlockAlloc(2, &block), 0);
  EXPECT_EQ(BlockFree(block), 0);
  EXPECT_EQ(BlockFree(block), ERR_INVALID_BLOCK);  // already released
}

TEST_F(MemoryBlocksTest, LargestFreeBlockIsCappedAndRounded) {
  EXPECT_LE(engine::LargestFreeBlock(), 983040u);
  EXPECT_EQ(engine::LargestFreeBlock() % 16, 0u);
  // 40007 / 16 is 2500 whole paragraphs, and 2500 x 16 gives the 40000 expected.
  dos::seams::SetLargestFree(40007);
  EXPECT_EQ(engine::LargestFreeBlock(), 40000u);
}

}  // namespace
