// Search and navigation: the positions find, next, prev, first and last
// leave, the node buffer, and the order of each kind of key at the ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "engine/index/node_io.h"
#include "platform/dos/dos_seams.h"
#include "testing/btree_fixture.h"

namespace {

using tree_testing::Bytes;
using tree_testing::IntKey;
using tree_testing::kLongUnique;
using tree_testing::TreeTest;
namespace ix = engine::ix;

// Every test opens its own index through the fixture, moves in it, and reads the outcome as one
// number: the current key after a good step, the negated status after a failed one. A negative key
// would look like a status, so tests that store negative keys compare the current key directly
// instead of using Next and Prev.
class SearchTest : public TreeTest {
 protected:
  // The record number is the value plus 100000, which keeps it above 0 even for the negative
  // values used here: -9000 is stored as record 91000. A current_recno of 0 can then only mean
  // that there is no position. A failed assertion leaves this helper, not the test that called it.
  void StoreLongs(std::initializer_list<int32_t> values) {
    for (int32_t v : values) {
      ASSERT_EQ(Store(Long(v), static_cast<uint32_t>(v + 100000)), 0) << v;
    }
  }
  int32_t Next() { return Step(engine::TreeNext(index())); }
  int32_t Prev() { return Step(engine::TreePrev(index())); }
  // The current key after a successful step; the status negated otherwise.
  int32_t Step(engine::Status status) {
    return status == 0 ? CurrentLong() : -static_cast<int32_t>(status);
  }
};

// An empty index answers 204 to steps in both directions, not the start or end status, and no call
// leaves a node or record number behind.
TEST_F(SearchTest, EveryWalkOnAnEmptyIndexGives204) {
  OpenIndex(kLongUnique, 4);
  EXPECT_EQ(engine::TreeFirst(index()), ERR_INDEX_EMPTY);
  EXPECT_EQ(Find(Long(1)), ERR_INDEX_EMPTY);
  EXPECT_EQ(engine::TreeNext(index()), ERR_INDEX_EMPTY);
  EXPECT_EQ(engine::TreePrev(index()), ERR_INDEX_EMPTY);
  EXPECT_EQ(engine::TreeLast(index()), ERR_INDEX_EMPTY);
  EXPECT_EQ(index().current_node, 0);
  EXPECT_EQ(index().current_recno, 0u);
}

TEST_F(SearchTest, WithNoPositionNextGivesTheFirstKeyAndPrevGives203) {
  OpenIndex(kLongUnique, 4);
  // The key stored last, 2, is neither the lowest nor the highest, so finding it current after the
  // reset shows that it was kept and not reached by a walk.
  StoreLongs({3, 1, 2});
  engine::TreeReset(index());
  EXPECT_EQ(index().current_recno, 0u);
  EXPECT_EQ(CurrentLong(), 2);  // a reset keeps the current key
  // Prev is tried first, because a successful Next would give the index a position. The failed
  // Prev leaves it without one, so Next still starts at the lowest key.
  EXPECT_EQ(Prev(), -ERR_START_OF_INDEX);
  EXPECT_EQ(Next(), 1);
}

TEST_F(SearchTest, OneKeyIsBothEndsAndTheStepsPastItFail) {
  OpenIndex(kLongUnique, 4);
  StoreLongs({42});
  EXPECT_EQ(Step(engine::TreeFirst(index())), 42);
  EXPECT_EQ(Next(), -ERR_END_OF_INDEX);
  EXPECT_EQ(Step(engine::TreeLast(index())), 42);
  EXPECT_EQ(Prev(), -ERR_START_OF_INDEX);
  // Running off the start ends in the same state as having no position: node 0 and record 0.
  // Running off the end does not; the next test shows that state.
  EXPECT_EQ(index().current_node, 0);
  EXPECT_EQ(index().current_recno, 0u);
}

TEST_F(SearchTest, AfterEachEndTheOppositeStepComesBack) {
  OpenIndex(kLongUnique, 4);
  for (int32_t v = 1; v <= 300; ++v) StoreLongs({v});
  ASSERT_EQ(Find(Long(300)), 0);
  EXPECT_EQ(Next(), -ERR_END_OF_INDEX);
  // After the end: the root, after its last entry, with no path.
  EXPECT_EQ(index().current_node, Root());
  EXPECT_EQ(index().current_index, ix::EntryCount(ReadBlock(Root()).data()));
  EXPECT_EQ(index().between, 1);
  EXPECT_EQ(index().depth, 0);
  // A second step past the end changes nothing, and the step back gives 300, the key last passed,
  // not 299. The start behaves alike: after the failed Prev from 1, Next gives 1 and not 2.
  EXPECT_EQ(Next(), -ERR_END_OF_INDEX);
  EXPECT_EQ(Prev(), 300);
  ASSERT_EQ(Find(Long(1)), 0);
  EXPECT_EQ(Prev(), -ERR_START_OF_INDEX);
  EXPECT_EQ(Next(), 1);
}

TEST_F(SearchTest, AFailedFindLeavesTheGapBetweenItsNeighbours) {
  OpenIndex(kLongUnique, 4);
  // The keys are 0, 10 and so on to 1000. A find for 275 stops between 270 and 280, so Next must
  // give 280 and Prev 270. The cases -7 and 1001 lie outside the keys, where one of the two steps
  // has nothing to reach.
  for (int32_t v = 0; v <= 1000; v += 10) StoreLongs({v});
  struct Case {
    int32_t sought;
    int32_t next;  // negative: status
    int32_t prev;
  } cases[] = {
      {5, 10, 0},
      {275, 280, 270},
      {-7, 0, -ERR_START_OF_INDEX},
      {1001, -ERR_END_OF_INDEX, 1000},
      {995, 1000, 990},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sought);
    const uint32_t recno_before = index().current_recno;
    ASSERT_EQ(Find(Long(c.sought)), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(index().between, 1);
    EXPECT_EQ(index().current_recno, recno_before);  // nothing loaded
    EXPECT_EQ(Next(), c.next);
    // Next has left the gap, so the find is repeated to make Prev start from the gap itself and
    // not from the key after it.
    ASSERT_EQ(Find(Long(c.sought)), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(Prev(), c.prev);
  }
}

TEST_F(SearchTest, AWalkGivesEveryKeyInOrderBothWays) {
  OpenIndex(kLongUnique, 4);
  // The values run from -9000 to 11993 in steps of 7, so the walk crosses zero and depends on
  // signed order. They are stored shuffled from a fixed seed, which keeps the order of insertion
  // the same between runs with one library.
  std::vector<int32_t> values(3000);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<int32_t>(i * 7) - 9000;
  }
  std::mt19937 random(7);
  std::shuffle(values.begin(), values.end(), random);
  for (int32_t v : values) StoreLongs({v});
  std::sort(values.begin(), values.end());
  std::vector<int32_t> forward;
  engine::Status status = engine::TreeFirst(index());
  for (; status == 0; status = engine::TreeNext(index())) {
    forward.push_back(CurrentLong());
  }
  // The loop also stops on a read error, so the final status is checked as well as the keys
  // collected.
  EXPECT_EQ(status, ERR_END_OF_INDEX);
  EXPECT_EQ(forward, values);
  std::vector<int32_t> backward;
  status = engine::TreeLast(index());
  for (; status == 0; status = engine::TreePrev(index())) {
    backward.push_back(CurrentLong());
  }
  EXPECT_EQ(status, ERR_START_OF_INDEX);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, values);
}

TEST_F(SearchTest, StepsInsideTheHeldNodeReadNothing) {
  OpenIndex(kLongUnique, 4);
  for (int32_t v = 1; v <= 100; ++v) StoreLongs({v});
  // The find leaves the node with key 40 in the buffer. Keys 41 and 42 have to lie in that same
  // node for the read count to stay 0.
  ASSERT_EQ(Find(Long(40)), 0);
  dos::seams::Reset();
  EXPECT_EQ(Next(), 41);
  EXPECT_EQ(Next(), 42);
  EXPECT_EQ(Prev(), 41);
  EXPECT_EQ(dos::seams::CallCount(dos::seams::Call::kRead), 0u);
  // A failed read abandons the step and empties the buffer.
  engine::DropNode(index());
  dos::seams::FailNth(dos::seams::Call::kRead, 1, ERR_SECTOR_NOT_FOUND);
  EXPECT_EQ(engine::TreeNext(index()), ERR_SECTOR_NOT_FOUND);
  EXPECT_EQ(index().buffered_node, 0);
  // The current key was 41 when the read failed. The retry gives 42, so the failed step did not
  // move the position.
  EXPECT_EQ(Next(), 42);
}

TEST_F(SearchTest, AShortNodeReadGives65533) {
  OpenIndex(kLongUnique, 4);
  StoreLongs({1, 2});
  // The next-block number is raised together with the root, so block 2 counts as allocated in the
  // header although the file ends before it. The find then fails at the read itself.
  ix::SetNextBlock(index().header, 3);
  ix::SetRoot(index().header, 2);  // a block the file does not hold
  EXPECT_EQ(Find(Long(1)), ERR_SHORT_READ);
  EXPECT_EQ(index().buffered_node, 0);
}

// The same stored values end differently by flag: without KEY_SIGNED, -5 is 0xFFFFFFFB as a long
// or 0xFFFB as a short and sorts above 7, so it becomes the last key. The final case stores the
// greatest signed long in a non-unique index, where the last-key call must still land on it.
TEST_F(SearchTest, TheLastKeyOfEachIntegerOrder) {
  struct Case {
    const char* what;
    uint16_t flags;
    uint32_t body;
    std::vector<int64_t> stored;
    int64_t first;
    int64_t last;
  } cases[] = {
      {"signed long",
       KEY_UNIQUE | KEY_LONG_INT | KEY_SIGNED,
       4,
       {-5, 0, 7},
       -5,
       7},
      {"unsigned long", KEY_UNIQUE | KEY_LONG_INT, 4, {-5, 0, 7}, 0, -5},
      {"signed short",
       KEY_UNIQUE | KEY_SHORT_INT | KEY_SIGNED,
       2,
       {-5, 0, 32767},
       -5,
       32767},
      {"unsigned short", KEY_UNIQUE | KEY_SHORT_INT, 2, {-5, 0, 7}, 0, -5},
      {"signed long, the largest value stored",
       KEY_LONG_INT | KEY_SIGNED,
       4,
       {0x7FFFFFFF, -1},
       -1,
       0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Flags and body length belong to an index from its creation, so each case needs a new one.
    CloseIndex();
    OpenIndex(c.flags, c.body);
    const bool unique = (c.flags & KEY_UNIQUE) != 0;
    uint32_t recno = 1;
    for (int64_t v : c.stored) {
      ASSERT_EQ(Store(IntKey(v, c.body, unique), recno++), 0);
    }
    ASSERT_EQ(engine::TreeFirst(index()), 0);
    EXPECT_EQ(CurrentKey(), IntKey(c.first, c.body, unique));
    ASSERT_EQ(engine::TreeLast(index()), 0);
    EXPECT_EQ(CurrentKey(), IntKey(c.last, c.body, unique));
  }
}

// With the weight of 0xFF below that of 'Z', the largest possible key sorts
// below "ZZ": the last-key call stops at the greatest key below it.
TEST_F(SearchTest, TheLastKeyUnderACollateTableIsTheOneBelowTheAllFFKey) {
  std::array<uint8_t, 256> table;
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  // Every other byte weighs its own value. 0xFF now weighs as 'M', 77, between 'L', 76, and 'Z',
  // 90, so the key of two 0xFF bytes falls between "LL" and "ZZ".
  table[0xFF] = 'M';
  OpenIndex(KEY_UNIQUE | KEY_CHARACTER, 2, table.data());
  ASSERT_EQ(Store(Bytes{'A', 'A'}, 1), 0);
  ASSERT_EQ(Store(Bytes{'L', 'L'}, 2), 0);
  ASSERT_EQ(Store(Bytes{'Z', 'Z'}, 3), 0);
  ASSERT_EQ(engine::TreeLast(index()), 0);
  EXPECT_EQ(CurrentKey(), (Bytes{'L', 'L'}));
  // Stored keys equal to the largest key: the call steps past them.
  ASSERT_EQ(Store(Bytes{'M', 'M'}, 4), 0);  // weighs as 0xFF 0xFF
  ASSERT_EQ(engine::TreeLast(index()), 0);
  EXPECT_EQ(CurrentKey(), (Bytes{'Z', 'Z'}));
}

// A non-unique index whose first record with a body went: looking for the
// body with enumerator 0 fails, and the next key is the first one left.
TEST_F(SearchTest, AMissingFirstDuplicateLeadsToTheNextOne) {
  OpenIndex(KEY_LONG_INT | KEY_SIGNED, 4);
  for (uint16_t e = 0; e < 3; ++e) {
    ASSERT_EQ(Store(IntKey(8, 4, false, e), 10u + e), 0);
  }
  // Key 5 sorts below all the 8s. If the step after the failed find went the wrong way, it would
  // land here and not on enumerator 1, record 11.
  ASSERT_EQ(Store(IntKey(5, 4, false), 1), 0);
  ASSERT_EQ(Remove(IntKey(8, 4, false, 0)), 0);
  EXPECT_EQ(Find(IntKey(8, 4, false, 0)), ERR_KEY_NOT_FOUND);
  ASSERT_EQ(engine::TreeNext(index()), 0);
  EXPECT_EQ(CurrentKey(), IntKey(8, 4, false, 1));
  EXPECT_EQ(index().current_recno, 11u);
}

}  // namespace
