// Removing keys: freeing, successor replacement, merging, the free list, the
// position left behind, and failed writes.
#include <gtest/gtest.h>

#include <tuple>

#include "platform/dos/dos_seams.h"
#include "testing/btree_fixture.h"

namespace {

using tree_testing::Bytes;
using tree_testing::kLongUnique;
using tree_testing::TreeTest;
namespace ix = engine::ix;

class DeleteTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    OpenIndex(kLongUnique, 4);
  }
  void RemoveRange(int32_t from, int32_t to) {
    for (int32_t v = from; v <= to; ++v) {
      ASSERT_EQ(Remove(Long(v)), 0) << v;
      ASSERT_TRUE(Sound()) << v;
    }
  }
  static std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> v;
    for (int32_t i = from; i <= to; ++i) v.push_back(i);
    return v;
  }
};

TEST_F(DeleteTest, RemovingTheOnlyKeyFreesItsBlockForTheNextStore) {
  ASSERT_EQ(Store(Long(7), 1), 0);
  ASSERT_EQ(Remove(Long(7)), 0);
  EXPECT_EQ(KeyCount(), 0u);
  EXPECT_EQ(Root(), 0);
  EXPECT_EQ(FreeHead(), 1);
  Bytes free_block(ix::kBlockSize, 0);
  EXPECT_EQ(ReadBlock(1), free_block);
  EXPECT_EQ(index().current_node, 0);  // no position
  EXPECT_EQ(index().current_recno, 0u);
  EXPECT_EQ(engine::TreeNext(index()), ERR_INDEX_EMPTY);
  EXPECT_TRUE(Sound());
  ASSERT_EQ(Store(Long(8), 2), 0);
  EXPECT_EQ(Root(), 1);
  EXPECT_EQ(FreeHead(), 0);
  EXPECT_EQ(NextBlock(), 2);
  EXPECT_TRUE(Sound());
}

TEST_F(DeleteTest, AnInnerKeyIsReplacedByItsSuccessor) {
  StoreRange(1, 58);  // root {29}, leaves 1..28 and 30..58
  ASSERT_EQ(Remove(Long(29)), 0);
  EXPECT_EQ(NodeLongs(3), std::vector<int32_t>{30});
  EXPECT_EQ(NodeLongs(2), Range(31, 58));
  EXPECT_EQ(KeyCount(), 57u);
  EXPECT_TRUE(Sound());
  // The search for 29 ended after the left leaf's last entry: no key there.
  EXPECT_EQ(index().current_recno, 0u);
  EXPECT_EQ(CurrentKey(), Bytes(4, 0));
  ASSERT_EQ(engine::TreeNext(index()), 0);
  EXPECT_EQ(CurrentLong(), 30);
  ASSERT_EQ(engine::TreePrev(index()), 0);
  EXPECT_EQ(CurrentLong(), 28);
}

TEST_F(DeleteTest, TheKeyAfterTheRemovedOneIsLoadedWhenItShareTheNode) {
  StoreRange(1, 20);
  ASSERT_EQ(Remove(Long(5)), 0);
  EXPECT_EQ(CurrentLong(), 6);
  EXPECT_EQ(index().current_recno, 1006u);
  EXPECT_EQ(index().between, 1);
  ASSERT_EQ(engine::TreeNext(index()), 0);
  EXPECT_EQ(CurrentLong(), 6);
  ASSERT_EQ(Remove(Long(10)), 0);
  ASSERT_EQ(engine::TreePrev(index()), 0);
  EXPECT_EQ(CurrentLong(), 9);
}

// Leaves of 28 and 56 under a root of one key: the left one drops below
// K / 2 but cannot merge with its full neighbour, so nothing moves; emptied,
// it is freed and the root keeps an empty child, which takes a later store.
TEST_F(DeleteTest, AnUnderfullLeafBesideAFullOneStaysAndEmptiesIntoTheParent) {
  StoreRange(1, 57);
  StoreRange(58, 85);
  ASSERT_EQ(NodeLongs(2).size(), 56u);
  RemoveRange(1, 1);
  EXPECT_EQ(NodeLongs(1), Range(2, 28));
  EXPECT_EQ(NodeLongs(2), Range(30, 85));
  RemoveRange(2, 28);
  EXPECT_EQ(ChildOf(3, 0), 0);
  EXPECT_EQ(FreeHead(), 1);
  EXPECT_EQ(NodeLongs(3), std::vector<int32_t>{29});
  ASSERT_EQ(Store(Long(5), 5), 0);
  EXPECT_EQ(NodeLongs(3), (std::vector<int32_t>{5, 29}));
  EXPECT_EQ(ChildOf(3, 0), 0);
  EXPECT_EQ(ChildOf(3, 1), 0);
  EXPECT_EQ(ChildOf(3, 2), 2);
  EXPECT_EQ(FreeHead(), 1);  // the store needed no block
  EXPECT_TRUE(Sound());
  ASSERT_EQ(engine::TreeFirst(index()), 0);
  EXPECT_EQ(CurrentLong(), 5);
  ASSERT_EQ(engine::TreeNext(index()), 0);
  EXPECT_EQ(CurrentLong(), 29);
  ASSERT_EQ(engine::TreeNext(index()), 0);
  EXPECT_EQ(CurrentLong(), 30);
}

// 28 + 27 + 1 entries fit in one node of 56: the leaves merge, the root
// empties and is freed, and the merged leaf becomes the root.
TEST_F(DeleteTest, TwoLeavesThatFitMergeAndTheTreeShrinks) {
  StoreRange(1, 57);
  RemoveRange(57, 57);
  EXPECT_EQ(Root(), 1);
  EXPECT_EQ(NodeLongs(1), Range(1, 56));
  EXPECT_EQ(FreeHead(), 3);  // the root went last
  EXPECT_EQ(ix::Get16(ReadBlock(3).data()), 2);
  EXPECT_EQ(FileSize(), 4u * 512);
  // The next two splits reuse the freed blocks, newest first.
  StoreRange(57, 57);
  EXPECT_EQ(Root(), 2);
  EXPECT_EQ(ChildOf(2, 1), 3);
  EXPECT_EQ(FreeHead(), 0);
  EXPECT_EQ(FileSize(), 4u * 512);
  EXPECT_TRUE(Sound());
}

// A merge that empties an inner node one level up continues there.
TEST_F(DeleteTest, MergesCarryUpTheTreeUntilItIsOneLeaf) {
  StoreRange(1, 2000);
  ASSERT_TRUE(Sound());
  for (int32_t v = 2000; v >= 1; --v) {
    ASSERT_EQ(Remove(Long(v)), 0) << v;
    if (v % 97 == 0) {
      ASSERT_TRUE(Sound()) << v;
    }
  }
  EXPECT_EQ(Root(), 0);
  engine::IndexCheckReport report{};
  ASSERT_EQ(engine::CheckIndex(index(), &report), 0) << report.fault;
  EXPECT_EQ(report.free_blocks + 0u, NextBlock() - 1u);
}

TEST_F(DeleteTest, RemovingAKeyThatIsNotStoredGives200) {
  StoreRange(1, 10);
  const Bytes file_before = testing_support::ReadFileBytes(name_);
  EXPECT_EQ(Remove(Long(100)), ERR_KEY_NOT_FOUND);
  EXPECT_EQ(Remove(Long(-3)), ERR_KEY_NOT_FOUND);
  EXPECT_EQ(KeyCount(), 10u);
  EXPECT_EQ(testing_support::ReadFileBytes(name_), file_before);
  // Positioned at the gap where the key would be.
  ASSERT_EQ(engine::TreeNext(index()), 0);
  EXPECT_EQ(CurrentLong(), 1);
  EXPECT_EQ(index().header_changed, 1);
}

TEST_F(DeleteTest, RemovingFromAnEmptyIndexGives204) {
  EXPECT_EQ(Remove(Long(1)), ERR_INDEX_EMPTY);
  ASSERT_EQ(Store(Long(1), 1), 0);
  ASSERT_EQ(Remove(Long(1)), 0);
  EXPECT_EQ(Remove(Long(1)), ERR_INDEX_EMPTY);
}

// The delete first looks in the current node (no read while it is held);
// a position on another node sends it to the root. Each ancestor is read
// once more, for the links the delete checks before it changes anything.
// Afterwards both search again from the root for the position.
TEST_F(DeleteTest, TheCurrentNodeIsSearchedFirstAndTheRootOtherwise) {
  StoreRange(1, 59);  // the right leaf holds 30 keys: no merge below
  ASSERT_EQ(Find(Long(40)), 0);
  dos::seams::Reset();
  ASSERT_EQ(Remove(Long(41)), 0);
  EXPECT_EQ(dos::seams::CallCount(dos::seams::Call::kRead), 3u);
  ASSERT_EQ(Find(Long(3)), 0);
  dos::seams::Reset();
  ASSERT_EQ(Remove(Long(42)), 0);
  EXPECT_EQ(dos::seams::CallCount(dos::seams::Call::kRead), 5u);
  EXPECT_TRUE(Sound());
  EXPECT_EQ(Find(Long(41)), ERR_KEY_NOT_FOUND);
  EXPECT_EQ(Find(Long(42)), ERR_KEY_NOT_FOUND);
}

// Whatever write of a delete fails, its status comes back and nothing is
// held; when the first one fails the index is as before.
TEST_F(DeleteTest, AFailedWriteAbandonsTheDelete) {
  struct Case {
    const char* what;
    int32_t stored;  // keys 1 to stored
    int32_t key;
    uint32_t writes;  // writes the delete makes
  } cases[] = {
      {"leaf entry", 58, 10, 1},
      {"inner entry by its successor", 58, 29, 2},
      {"merge: leaf, free, merged leaf, freed root", 57, 57, 4},
      {"successor, then a merge", 57, 29, 5},
  };
  for (const Case& c : cases) {
    for (uint32_t nth = 1; nth <= c.writes; ++nth) {
      SCOPED_TRACE(testing::Message() << c.what << ", write " << nth);
      CloseIndex();
      OpenIndex(kLongUnique, 4);
      StoreRange(1, c.stored);
      const Bytes header_before = HeaderImage();
      dos::seams::FailNth(dos::seams::Call::kWrite, nth, ERR_DISK_FULL);
      EXPECT_EQ(Remove(Long(c.key)), ERR_DISK_FULL);
      dos::seams::FailNth(dos::seams::Call::kWrite, 0, 0);
      EXPECT_EQ(index().buffered_node, 0);
      EXPECT_EQ(index().current_node, 0);
      if (nth == 1) {
        EXPECT_EQ(HeaderImage(), header_before);
        EXPECT_TRUE(Sound());
        EXPECT_EQ(Remove(Long(c.key)), 0);
        EXPECT_TRUE(Sound());
      }
    }
  }
}

}  // namespace

namespace {

// A node of long keys: child 0, then (key, record number, right child).
Bytes LongNode(
    uint16_t child0,
    std::initializer_list<std::tuple<int32_t, uint32_t, uint16_t>> entries) {
  Bytes node(ix::kBlockSize, 0);
  node[0] = static_cast<uint8_t>(entries.size());
  ix::Put16(node.data() + 1, child0);
  uint32_t at = 3;
  for (const auto& [key, recno, child] : entries) {
    const Bytes k = tree_testing::IntKey(key, 4, true);
    std::copy(k.begin(), k.end(), node.begin() + at);
    ix::Put24(node.data() + at + 4, recno);
    ix::Put16(node.data() + at + 7, child);
    at += 9;
  }
  return node;
}

TEST_F(DeleteTest, AfterAReloadTheDeleteDoesNotTrustTheOldPath) {
  StoreRange(1, 57);  // root 3 {29}, leaves 1 {1..28} and 2 {30..57}
  ASSERT_EQ(Find(Long(40)), 0);
  ASSERT_EQ(index().current_node, 2);
  ASSERT_EQ(index().depth, 1);  // came down from block 3
  // Another program rebuilt the tree meanwhile: block 1 is now the root
  // {50} over leaf 2 {40}, and block 3 is free.
  WriteBlock(1, LongNode(2, {{50, 1050, 0}}));
  WriteBlock(2, LongNode(0, {{40, 1040, 0}}));
  WriteBlock(3, Bytes(ix::kBlockSize, 0));
  Bytes header = ReadBlock(0);
  ix::SetRoot(header.data(), 1);
  ix::SetKeyCount(header.data(), 2);
  ix::SetFreeHead(header.data(), 3);
  ix::SetNextBlock(header.data(), 4);
  WriteBlock(0, header);
  ASSERT_EQ(engine::ReloadIndexHeader(index()), 0);

  // Key 40 is still in the current node, but its parent is block 1 now:
  // the delete must take it out through the real path.
  ASSERT_EQ(Remove(Long(40)), 0);
  EXPECT_EQ(KeyCount(), 1u);
  EXPECT_EQ(Root(), 1);
  EXPECT_EQ(ChildOf(1, 0), 0);  // the emptied leaf left its parent
  EXPECT_TRUE(Sound());
  EXPECT_EQ(Find(Long(50)), 0);
  EXPECT_EQ(index().current_recno, 1050u);
}

}  // namespace
