// Storing keys: where they land, splits, the refusals that leave the index
// as it was, and failures of the node writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/index/node_io.h"
#include "platform/dos/dos_seams.h"
#include "testing/btree_fixture.h"

namespace {

using tree_testing::Bytes;
using tree_testing::kLongUnique;
using tree_testing::TreeTest;
namespace ix = engine::ix;

class InsertTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    OpenIndex(kLongUnique, 4);
  }
};

TEST_F(InsertTest, TheFirstKeyMakesBlockOneTheRoot) {
  ASSERT_EQ(Store(Long(5), 77), 0);
  EXPECT_EQ(Root(), 1);
  EXPECT_EQ(KeyCount(), 1u);
  EXPECT_EQ(NextBlock(), 2);
  EXPECT_EQ(FileSize(), 1024u);
  const Bytes node = ReadBlock(1);
  EXPECT_EQ(node[0], 1);
  EXPECT_EQ(ix::Child(node.data(), 4, 0), 0);
  EXPECT_EQ(Bytes(node.begin() + 3, node.begin() + 7), Long(5));
  EXPECT_EQ(ix::EntryRecord(node.data(), 4, 0), 77u);
  for (size_t i = 3 + 9; i < node.size(); ++i) ASSERT_EQ(node[i], 0) << i;
  // The position is on the stored key.
  EXPECT_EQ(index().current_node, 1);
  EXPECT_EQ(index().between, 0);
  EXPECT_EQ(index().current_recno, 77u);
  EXPECT_EQ(CurrentKey(), Long(5));
  EXPECT_TRUE(Sound());
}

TEST_F(InsertTest, TheFiftySeventhAscendingKeySplitsTheRootLeaf) {
  StoreRange(1, 56);
  EXPECT_EQ(Root(), 1);
  EXPECT_EQ(FileSize(), 1024u);
  StoreRange(57, 57);
  EXPECT_EQ(FileSize(), 4u * 512);
  EXPECT_EQ(Root(), 3);
  EXPECT_EQ(NodeLongs(3), std::vector<int32_t>{29});
  EXPECT_EQ(ChildOf(3, 0), 1);
  EXPECT_EQ(ChildOf(3, 1), 2);
  std::vector<int32_t> left, right;
  for (int32_t v = 1; v <= 28; ++v) left.push_back(v);
  for (int32_t v = 30; v <= 57; ++v) right.push_back(v);
  EXPECT_EQ(NodeLongs(1), left);
  EXPECT_EQ(NodeLongs(2), right);
  // After a split the store searched again: the position has its path.
  EXPECT_EQ(index().current_node, 2);
  EXPECT_EQ(index().current_index, 27);
  EXPECT_EQ(index().depth, 1);
  EXPECT_EQ(CurrentLong(), 57);
  EXPECT_EQ(index().current_recno, 1057u);
  EXPECT_TRUE(Sound());
}

TEST_F(InsertTest, ASecondStoreOfAKeyIsRefusedAndChangesNothing) {
  StoreRange(1, 3);
  const Bytes before = ReadBlock(1);
  ASSERT_EQ(Find(Long(3)), 0);
  EXPECT_EQ(Store(Long(2), 99), ERR_KEY_EXISTS);
  EXPECT_EQ(KeyCount(), 3u);
  EXPECT_EQ(ReadBlock(1), before);
  // On the stored key, which is not loaded.
  EXPECT_EQ(index().current_index, 1);
  EXPECT_EQ(index().between, 0);
  EXPECT_EQ(CurrentLong(), 3);
  EXPECT_EQ(index().header_changed, 1);
}

// A store goes through the leaf the last search ended in when the key lies
// between that leaf's first key and the next key above it on the path; each
// case stores first (placing the position), then second, over the keys 10,
// 20, ..., 3000, whose first separator is 290.
TEST_F(InsertTest, AStoreNearTheLastOneLandsWhereASearchFromTheRootPutsIt) {
  struct Case {
    int32_t first, second;
    engine::Status status;
  };
  const Case cases[] = {
      {15, 25, 0},                 // the same leaf
      {15, 1505, 0},               // past the leaf's bound
      {1505, 5, 0},                // before every key of the tree
      {1505, 1495, 0},             // before the held leaf's first key
      {285, 289, 0},               // just below the bound
      {285, 290, ERR_KEY_EXISTS},  // the bound itself, stored above the leaf
      {25, 30, ERR_KEY_EXISTS},    // in the held leaf
      {1515, 20, ERR_KEY_EXISTS},  // in another leaf
      {2995, 5000, 0},             // after the last leaf, which has no bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    CloseIndex();
    OpenIndex(kLongUnique, 4);
    std::vector<int32_t> model;
    for (int32_t v = 10; v <= 3000; v += 10) {
      ASSERT_EQ(Store(Long(v), 1), 0);
      model.push_back(v);
    }
    ASSERT_EQ(Store(Long(c.first), 2), 0);
    model.push_back(c.first);
    ASSERT_EQ(Store(Long(c.second), 3), c.status);
    if (c.status == 0) model.push_back(c.second);
    // On the key, loaded only when stored.
    ASSERT_EQ(index().between, 0);
    const std::vector<int32_t> at = NodeLongs(index().current_node);
    ASSERT_LT(index().current_index, at.size());
    EXPECT_EQ(at[index().current_index], c.second);
    if (c.status == 0) {
      EXPECT_EQ(CurrentLong(), c.second);
    }
    std::sort(model.begin(), model.end());
    std::vector<int32_t> walked;
    for (engine::Status s = engine::TreeFirst(index()); s == 0;
         s = engine::TreeNext(index()))
      walked.push_back(CurrentLong());
    EXPECT_EQ(walked, model);
    EXPECT_TRUE(Sound());
  }
}

TEST_F(InsertTest, RecordNumbersOutsideTwentyFourBitsAreRefused) {
  struct Case {
    uint32_t recno;
    uint16_t status;
  } cases[] = {
      {1, 0},
      {0xFFFFFF, 0},
      {0, ERR_BAD_RECORD_NUMBER},
      {0x1000000, ERR_BAD_RECORD_NUMBER},
      {0x1000005, ERR_BAD_RECORD_NUMBER},
      {0xFFFFFFFF, ERR_BAD_RECORD_NUMBER},
  };
  int32_t key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recno);
    const uint32_t count = KeyCount();
    ASSERT_EQ(Store(Long(++key), c.recno), c.status);
    EXPECT_EQ(KeyCount(), count + (c.status == 0 ? 1 : 0));
    if (c.status == 0) {
      ASSERT_EQ(Find(Long(key)), 0);
      EXPECT_EQ(index().current_recno, c.recno);
    } else {
      EXPECT_EQ(Find(Long(key)), ERR_KEY_NOT_FOUND);
    }
  }
  EXPECT_TRUE(Sound());
}

// Next block 65534 leaves one never-used number: a split of the root leaf
// needs two (the new node and the new root).
TEST_F(InsertTest, ASplitWithoutEnoughBlockNumbersIsRefusedBeforeAnyChange) {
  StoreRange(1, 56);
  ix::SetNextBlock(index().header, 65534);
  const Bytes header_before = HeaderImage();
  const Bytes file_before = testing_support::ReadFileBytes(name_);
  EXPECT_EQ(Store(Long(57), 1), ERR_INDEX_FULL);
  EXPECT_EQ(HeaderImage(), header_before);
  EXPECT_EQ(testing_support::ReadFileBytes(name_), file_before);
  // The index still answers as before.
  EXPECT_EQ(Find(Long(56)), 0);
  EXPECT_EQ(Find(Long(57)), ERR_KEY_NOT_FOUND);

  // One block on the free list makes two numbers: the store goes through.
  Bytes free_block(ix::kBlockSize, 0);
  WriteBlock(2, free_block);
  ix::SetFreeHead(index().header, 2);
  ASSERT_EQ(Store(Long(57), 1), 0);
  EXPECT_EQ(FreeHead(), 0);
  EXPECT_EQ(ChildOf(Root(), 1), 2);  // the new node took the free block
  EXPECT_EQ(Root(), 65534);          // the new root the last number
  EXPECT_EQ(NextBlock(), 65535);
  EXPECT_EQ(Store(Long(0), 1), 0);  // no split: no number needed
}

// A split that does not reach the root needs one number only.
TEST_F(InsertTest, OnlyTheNumbersTheSplitsNeedAreAskedFor) {
  StoreRange(1, 57);
  StoreRange(58, 85);  // the right leaf is full, the root holds one key
  ix::SetNextBlock(index().header, 65534);
  ASSERT_EQ(Store(Long(86), 1), 0);
  EXPECT_EQ(NodeLongs(Root()), (std::vector<int32_t>{29, 58}));
  EXPECT_EQ(NextBlock(), 65535);
  StoreRange(87, 114);  // fills the new right leaf again
  EXPECT_EQ(Store(Long(115), 1), ERR_INDEX_FULL);
  EXPECT_EQ(KeyCount(), 114u);
}

// An 11-level chain of full nodes, each deeper one holding smaller keys
// under child 0: the deepest leaf holds 0..55.
void WriteChain(engine::IndexState& index, uint32_t levels) {
  const uint32_t length = 4;
  const uint32_t capacity = ix::KeysPerNode(index.header);
  for (uint32_t level = 0; level < levels; ++level) {
    const uint16_t block = static_cast<uint16_t>(level + 1);
    Bytes node(ix::kBlockSize, 0);
    node[0] = static_cast<uint8_t>(capacity);
    const uint32_t base = (levels - 1 - level) * 100;
    for (uint32_t i = 0; i < capacity; ++i) {
      uint8_t* entry = node.data() + ix::EntryOffset(length, i);
      ix::Put16(entry, static_cast<uint16_t>(base + i));
      ix::Put24(entry + length, base + i + 1);
    }
    if (level + 1 < levels) {
      ix::SetChild(node.data(), length, 0, static_cast<uint16_t>(block + 1));
    }
    ASSERT_EQ(engine::FileWriteAt(index.handle, block * ix::kBlockSize,
                                  node.data(), ix::kBlockSize),
              0);
  }
  ix::SetRoot(index.header, 1);
  ix::SetKeyCount(index.header, levels * capacity);
  ix::SetNextBlock(index.header, static_cast<uint16_t>(levels + 1));
}

TEST_F(InsertTest, AStoreThatWouldMakeATwelfthLevelIsRefused) {
  WriteChain(index(), 11);
  ASSERT_TRUE(Sound());
  const Bytes header_before = HeaderImage();
  const Bytes file_before = testing_support::ReadFileBytes(name_);
  EXPECT_EQ(Store(Long(-1), 1), ERR_TREE_TOO_DEEP);
  EXPECT_EQ(HeaderImage(), header_before);
  EXPECT_EQ(testing_support::ReadFileBytes(name_), file_before);
  // All 11 levels can be walked, in both directions.
  ASSERT_EQ(engine::TreeFirst(index()), 0);
  EXPECT_EQ(CurrentLong(), 0);
  uint32_t seen = 1;
  while (engine::TreeNext(index()) == 0) ++seen;
  EXPECT_EQ(seen, 11u * 56);
  ASSERT_EQ(engine::TreeLast(index()), 0);
  EXPECT_EQ(CurrentLong(), 1055);
  seen = 1;
  while (engine::TreePrev(index()) == 0) ++seen;
  EXPECT_EQ(seen, 11u * 56);
  // Once the deepest leaf has room, a store there goes through.
  ASSERT_EQ(Remove(Long(3)), 0);
  ASSERT_EQ(Store(Long(-1), 1), 0);
  EXPECT_TRUE(Sound());
}

TEST_F(InsertTest, ASearchThatNeedsATwelfthLevelGives210) {
  WriteChain(index(), 12);
  EXPECT_EQ(Find(Long(3)), ERR_TREE_TOO_DEEP);
  EXPECT_EQ(index().depth, ix::kMaxDepth);
  EXPECT_EQ(Find(Long(1103)), 0);  // the root's own keys are found
  EXPECT_EQ(engine::TreeFirst(index()), ERR_TREE_TOO_DEEP);
  EXPECT_EQ(Store(Long(-1), 1), ERR_TREE_TOO_DEEP);
  EXPECT_EQ(KeyCount(), 12u * 56);
}

// A store that splits the root leaf writes the left half, the new node and
// the new root. Whichever write fails, the status comes back, no node is
// held and no position is left; when the first fails the index is as before.
TEST_F(InsertTest, AFailedNodeWriteAbandonsTheStore) {
  for (uint32_t nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    CloseIndex();
    OpenIndex(kLongUnique, 4);
    StoreRange(1, 56);
    const Bytes header_before = HeaderImage();
    dos::seams::FailNth(dos::seams::Call::kWrite, nth, ERR_WRITE_FAULT);
    EXPECT_EQ(Store(Long(57), 1), ERR_WRITE_FAULT);
    dos::seams::FailNth(dos::seams::Call::kWrite, 0, 0);
    EXPECT_EQ(index().buffered_node, 0);
    EXPECT_EQ(index().current_node, 0);
    EXPECT_EQ(index().depth, 0);
    if (nth == 1) {
      EXPECT_EQ(HeaderImage(), header_before);
      EXPECT_TRUE(Sound());
      EXPECT_EQ(Store(Long(57), 1), 0);
      EXPECT_TRUE(Sound());
    }
  }
}

TEST_F(InsertTest, AFailedWriteOfTheOnlyNodeLeavesTheIndexAsItWas) {
  StoreRange(1, 10);
  const Bytes header_before = HeaderImage();
  dos::seams::FailNth(dos::seams::Call::kWrite, 1, ERR_LOCK_VIOLATION);
  EXPECT_EQ(Store(Long(11), 1), ERR_LOCK_VIOLATION);
  EXPECT_EQ(HeaderImage(), header_before);
  EXPECT_TRUE(Sound());
  EXPECT_EQ(Find(Long(11)), ERR_KEY_NOT_FOUND);
}

TEST_F(InsertTest, AFailedReadAbandonsTheStoreWithNothingChanged) {
  StoreRange(1, 57);
  engine::DropNode(index());
  const Bytes header_before = HeaderImage();
  dos::seams::FailNth(dos::seams::Call::kRead, 2, ERR_READ_FAULT);
  EXPECT_EQ(Store(Long(100), 1), ERR_READ_FAULT);
  EXPECT_EQ(index().buffered_node, 0);
  EXPECT_EQ(HeaderImage(), header_before);
  EXPECT_TRUE(Sound());
}

}  // namespace
