// Damaged and hostile index files, and positions made stale by another
// handle: every operation ends with a status, reads and writes nothing
// outside its buffers (the sanitizers watch), and never loops for ever.
#include <gtest/gtest.h>

#include <functional>

#include "engine/index/node_io.h"
#include "testing/btree_fixture.h"

namespace {

using tree_testing::Bytes;
using tree_testing::kLongUnique;
using tree_testing::TreeTest;
namespace ix = engine::ix;

constexpr engine::Status kDamaged = engine::kDamagedIndex;

class DamageTest : public TreeTest {
 protected:
  // Keys 1 to 57: root 3 {29} over leaves 1 (1..28) and 2 (30..57).
  void SetUp() override {
    TreeTest::SetUp();
    Build();
  }
  void Build() {
    CloseIndex();
    OpenIndex(kLongUnique, 4);
    for (int32_t v = 1; v <= 57; ++v) {
      ASSERT_EQ(Store(Long(v), static_cast<uint32_t>(v)), 0);
    }
    engine::TreeReset(index());
    engine::DropNode(index());
  }
  void PokeBlock(uint16_t n, uint32_t offset,
                 std::initializer_list<uint8_t> b) {
    Bytes block = ReadBlock(n);
    std::copy(b.begin(), b.end(), block.begin() + offset);
    WriteBlock(n, block);
  }
  // Every operation, from no position, with the status each gives.
  struct Outcome {
    engine::Status first, last, find, store, remove;
  };
  Outcome RunAll() {
    Outcome o{};
    engine::TreeReset(index());
    engine::DropNode(index());
    o.first = engine::TreeFirst(index());
    engine::TreeReset(index());
    o.last = engine::TreeLast(index());
    engine::TreeReset(index());
    o.find = Find(Long(5));
    engine::TreeReset(index());
    o.store = Store(Long(0), 1);
    engine::TreeReset(index());
    o.remove = Remove(Long(5));
    // A full walk ends, whatever the damage.
    engine::TreeReset(index());
    uint32_t steps = 0;
    while (engine::TreeNext(index()) == 0 && ++steps < 100000) {
    }
    EXPECT_LT(steps, 100000u);
    return o;
  }
};

TEST_F(DamageTest, DamagedNodesAreRefusedWhenRead) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    engine::Status first, last, find, store, remove;
  } cases[] = {
      {"leaf count above K", [this] { PokeBlock(1, 0, {57}); }, kDamaged, 0,
       kDamaged, kDamaged, kDamaged},
      {"leaf count 255", [this] { PokeBlock(1, 0, {255}); }, kDamaged, 0,
       kDamaged, kDamaged, kDamaged},
      {"root child at next block",
       [this] {
         PokeBlock(3, 1, {4, 0});
       },
       kDamaged, kDamaged, kDamaged, kDamaged, kDamaged},
      {"leaf child far beyond the file",
       [this] {
         PokeBlock(2, 1, {0xFF, 0xFF});
       },
       0, kDamaged, 0, 0, 0},
      {"root at next block", [this] { ix::SetRoot(index().header, 4); },
       kDamaged, kDamaged, kDamaged, kDamaged, kDamaged},
      {"root 0 with keys counted", [this] { ix::SetRoot(index().header, 0); },
       ERR_NODE_ZERO, ERR_NODE_ZERO, ERR_NODE_ZERO, ERR_NODE_ZERO,
       ERR_NODE_ZERO},
      {"root whose child 0 is itself",
       [this] {
         PokeBlock(3, 1, {3, 0});
       },
       kDamaged, 0, kDamaged, kDamaged, kDamaged},
      {"leaf pointing back at the root",
       [this] {
         PokeBlock(2, 1, {3, 0});
       },
       0, 0, 0, 0, 0},
      {"key length 0", [this] { index().header[0x0A] = 0; }, kDamaged, kDamaged,
       kDamaged, kDamaged, kDamaged},
      {"key length 65", [this] { index().header[0x0A] = 65; }, kDamaged,
       kDamaged, kDamaged, kDamaged, kDamaged},
      {"key length 255", [this] { index().header[0x0A] = 255; }, kDamaged,
       kDamaged, kDamaged, kDamaged, kDamaged},
      {"K above what the key length allows",
       [this] { index().header[0x0B] = 57; }, kDamaged, kDamaged, kDamaged,
       kDamaged, kDamaged},
      {"K of 1", [this] { index().header[0x0B] = 1; }, kDamaged, kDamaged,
       kDamaged, kDamaged, kDamaged},
      {"K below the counts of the nodes", [this] { index().header[0x0B] = 20; },
       kDamaged, kDamaged, kDamaged, kDamaged, kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    c.damage();
    const Outcome o = RunAll();
    EXPECT_EQ(o.first, c.first);
    EXPECT_EQ(o.last, c.last);
    EXPECT_EQ(o.find, c.find);
    EXPECT_EQ(o.store, c.store);
    EXPECT_EQ(o.remove, c.remove);
  }
}

// Child links that lead back to a node already on the way down: a position
// taken by the first-key call, then a delete whose merge would take the root
// as the leaf's sibling (or a leaf as its own). Every change is refused with
// 23 before it writes, and the file and header stay as they were.
TEST_F(DamageTest, ChildLinksInACycleAreRefusedBeforeADeleteChangesAnything) {
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      // Child 1 of the root is the root itself.
      {"root's right child is the root",
       [this] {
         PokeBlock(3, 10, {3, 0});
       }},
      // Both children of the root are leaf 1.
      {"root's children are one leaf",
       [this] {
         PokeBlock(3, 10, {1, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    c.damage();
    ASSERT_EQ(engine::TreeFirst(index()), 0);
    ASSERT_EQ(CurrentLong(), 1);
    const Bytes header_before = HeaderImage();
    const Bytes file_before = testing_support::ReadFileBytes(name_);
    EXPECT_EQ(Remove(Long(1)), kDamaged);
    EXPECT_EQ(HeaderImage(), header_before);
    EXPECT_EQ(testing_support::ReadFileBytes(name_), file_before);
    // The same from no position: the search from the root meets the cycle.
    engine::TreeReset(index());
    EXPECT_EQ(Remove(Long(1)), kDamaged);
    EXPECT_EQ(testing_support::ReadFileBytes(name_), file_before);
  }
}

TEST_F(DamageTest, ADamagedFreeListIsRefusedBeforeASplitChangesAnything) {
  // Fill the right leaf so that the next store there splits it.
  for (int32_t v = 58; v <= 85; ++v) {
    ASSERT_EQ(Store(Long(v), static_cast<uint32_t>(v)), 0);
  }
  Bytes free_block(ix::kBlockSize, 0);
  struct Case {
    const char* what;
    uint16_t head;
    std::function<void()> damage;
  } cases[] = {
      {"head is a live leaf", 1, [] {}},
      {"head beyond next block", 9, [] {}},
      {"free block with data", 4, [this] { PokeBlock(4, 300, {1}); }},
      {"link at next block", 4,
       [this] {
         PokeBlock(4, 0, {6, 0});
       }},
      {"link to itself", 4,
       [this] {
         PokeBlock(4, 0, {4, 0});
       }},
      {"two blocks in a cycle", 4,
       [this] {
         PokeBlock(4, 0, {5, 0});
         PokeBlock(5, 0, {4, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBlock(4, free_block);
    WriteBlock(5, free_block);
    ix::SetNextBlock(index().header, 6);
    ix::SetFreeHead(index().header, c.head);
    c.damage();
    const Bytes header_before(header(), header() + ix::kBlockSize);
    const Bytes file_before = testing_support::ReadFileBytes(name_);
    EXPECT_EQ(Store(Long(86), 1), kDamaged);
    EXPECT_EQ(Bytes(header(), header() + ix::kBlockSize), header_before);
    EXPECT_EQ(testing_support::ReadFileBytes(name_), file_before);
  }
}

// Ten levels of one node each, every child of a node naming the node below
// and every key the largest one: a walk from the root's first key would
// visit 57^9 entries. The last-key call, which steps on past a stored
// largest key, gives up once it has stepped more often than keys exist.
TEST_F(DamageTest, TheLastKeyCallDoesNotWalkARepeatingTreeForEver) {
  CloseIndex();
  OpenIndex(KEY_UNIQUE | KEY_LONG_INT, 4);
  for (uint16_t level = 1; level <= 10; ++level) {
    Bytes node(ix::kBlockSize, 0);
    node[0] = 56;
    for (uint32_t i = 0; i <= 56; ++i) {
      if (level < 10) {
        ix::SetChild(node.data(), 4, i, static_cast<uint16_t>(level + 1));
      }
      if (i < 56) {
        uint8_t* entry = node.data() + ix::EntryOffset(4, i);
        std::fill(entry, entry + 4, 0xFF);
        ix::Put24(entry + 4, 1);
      }
    }
    WriteBlock(level, node);
  }
  ix::SetRoot(index().header, 1);
  ix::SetKeyCount(index().header, 560);
  ix::SetNextBlock(index().header, 11);
  EXPECT_EQ(engine::TreeLast(index()), kDamaged);
}

// A reader that holds no lock goes by the header it loaded last. Another
// handle grows the tree meanwhile (new leaves beyond the reader's next
// block under the root it knows): the reader's searches go on through
// the nodes that are still as they were, and its walk ends as a walk does.
// After its own reload it sees the whole tree.
TEST_F(DamageTest, ASearchByAnOutOfDateHeaderGoesOnThroughTheNodesAsTheyAre) {
  auto reader = OpenAgain();
  // The header as it was: keys 1 to 57 under root 3, next block 4.
  std::memcpy(reader->header, header(), ix::kBlockSize);
  for (int32_t v = 58; v <= 400; ++v) {
    ASSERT_EQ(Store(Long(v), static_cast<uint32_t>(v)), 0);
  }
  ASSERT_GT(NextBlock(), 4);
  const Bytes key = Long(20);
  EXPECT_EQ(engine::TreeFind(*reader, key.data()), 0);
  EXPECT_EQ(reader->current_recno, 20u);
  engine::Status status = engine::TreeFirst(*reader);
  uint32_t steps = 0;
  for (; status == 0 && steps < 1000; ++steps) {
    status = engine::TreeNext(*reader);
  }
  EXPECT_EQ(status, ERR_END_OF_INDEX);
  EXPECT_GE(steps, 56u);
  // Changes still go by the header: a store by the old one is refused.
  EXPECT_EQ(engine::TreeInsert(*reader, Long(1000).data(), 1000), kDamaged);
  std::memcpy(reader->header, header(), ix::kBlockSize);
  engine::DropNode(*reader);
  const Bytes last = Long(400);
  EXPECT_EQ(engine::TreeFind(*reader, last.data()), 0);
  (void)engine::FileClose(reader->handle);
}

// Another handle removes most keys; the first one's position now names
// freed or merged blocks. Its steps give statuses or keys but stay inside
// its buffers, and a new walk sees the tree as it is.
TEST_F(DamageTest, APositionMadeStaleByAnotherHandleStaysInsideItsBuffers) {
  for (int32_t v = 58; v <= 400; ++v) {
    ASSERT_EQ(Store(Long(v), static_cast<uint32_t>(v)), 0);
  }
  ASSERT_EQ(Find(Long(399)), 0);
  auto other = OpenAgain();
  std::memcpy(other->header, header(), ix::kBlockSize);
  for (int32_t v = 400; v >= 20; --v) {
    ASSERT_EQ(engine::TreeDelete(*other, Long(v).data()), 0);
  }
  // What a lock would do: take the other handle's header, drop the buffer.
  std::memcpy(index().header, other->header, ix::kBlockSize);
  engine::DropNode(index());
  for (int i = 0; i < 5; ++i) (void)engine::TreeNext(index());
  ASSERT_EQ(Find(Long(399)), ERR_KEY_NOT_FOUND);
  (void)engine::TreePrev(index());
  (void)engine::TreePrev(index());
  (void)Remove(Long(10));
  EXPECT_TRUE(Sound());
  std::vector<int32_t> walked;
  for (engine::Status s = engine::TreeFirst(index()); s == 0;
       s = engine::TreeNext(index())) {
    walked.push_back(CurrentLong());
  }
  std::vector<int32_t> expected;
  for (int32_t v = 1; v < 20; ++v) {
    if (v != 10) expected.push_back(v);
  }
  EXPECT_EQ(walked, expected);
  (void)engine::FileClose(other->handle);
}

}  // namespace
