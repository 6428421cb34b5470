// The index checker: a sound tree passes with its counts; each kind of
// fault in the file is found and named.
#include "engine/index/index_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/index/node_io.h"
#include "testing/btree_fixture.h"

namespace {

using tree_testing::Bytes;
using tree_testing::kLongUnique;
using tree_testing::TreeTest;
namespace ix = engine::ix;

// Runs the index checker against small trees in real index files, first sound and then damaged in
// known ways. Build makes one fixed tree whose block numbers the damage relies on, so it has to
// run before a block is poked. Header damage goes straight into the open index's header image,
// which CheckIndex reads, while node damage is written to the file. The by-name check takes its
// header from disk instead, so there the image must first be written to block 0.
class IndexCheckTest : public TreeTest {
 protected:
  // Keys 1 to 85, then 1 to 28 removed: root 3 {29} over an empty child
  // and leaf 2 (30..85); block 1 is free.
  void Build() {
    // With a key length of 4 a node holds 509 / 9 = 56 entries, so 85 ascending keys split the
    // first leaf once and leave block 2 full with 30 to 85.
    CloseIndex();
    OpenIndex(kLongUnique, 4);
    for (int32_t v = 1; v <= 85; ++v) {
      ASSERT_EQ(Store(Long(v), static_cast<uint32_t>(v)), 0);
    }
    for (int32_t v = 1; v <= 28; ++v) ASSERT_EQ(Remove(Long(v)), 0);
    // Pins the layout, since the damage cases address blocks 1, 2 and 3 by number.
    ASSERT_EQ(FreeHead(), 1);
    ASSERT_EQ(ChildOf(3, 0), 0);
  }
  // Overwrites bytes of block n in the file and keeps the rest; offset plus the byte count must
  // stay within the block.
  void PokeBlock(uint16_t n, uint32_t offset,
                 std::initializer_list<uint8_t> b) {
    Bytes block = ReadBlock(n);
    std::copy(b.begin(), b.end(), block.begin() + offset);
    WriteBlock(n, block);
  }
  engine::IndexCheckReport Check(engine::Status* status) {
    engine::IndexCheckReport report{};
    *status = engine::CheckIndex(index(), &report);
    return report;
  }
};

TEST_F(IndexCheckTest, ASoundIndexPassesWithItsCounts) {
  Build();
  engine::Status status = 0;
  engine::IndexCheckReport report = Check(&status);
  ASSERT_EQ(status, 0) << report.fault;
  EXPECT_EQ(report.keys, 57u);
  EXPECT_EQ(report.keys, KeyCount());
  EXPECT_EQ(report.levels, 2u);
  // The added 1 is the header block: 2 nodes + 1 free + 0 leftovers + 1 = next block 4.
  EXPECT_EQ(report.nodes + report.free_blocks + report.leftovers + 1u,
            NextBlock());
  EXPECT_STREQ(report.fault, "");
  // An empty index, and one whose only blocks are free.
  CloseIndex();
  OpenIndex(kLongUnique, 4);
  report = Check(&status);
  EXPECT_EQ(status, 0) << report.fault;
  ASSERT_EQ(Store(Long(1), 1), 0);
  // Removing the only key sends its block to the free list.
  ASSERT_EQ(Remove(Long(1)), 0);
  report = Check(&status);
  EXPECT_EQ(status, 0) << report.fault;
  EXPECT_EQ(report.free_blocks, 1u);
}

TEST_F(IndexCheckTest, EachFaultIsFoundAndNamed) {
  // Keys are stored low byte first. Block 2 starts 30, 31 under root key 29: a first byte of 99
  // breaks the order within the node, while 20 keeps the node ascending but falls below 29.
  struct Case {
    const char* what;
    // Deferred, because the damage must follow the Build of its own case.
    std::function<void()> damage;
    const char* fault;  // a part of the text
  } cases[] = {
      {"signature", [this] { index().header[0] = 0x15; }, "signature"},
      {"key length", [this] { index().header[0x0A] = 0; }, "key length"},
      {"capacity", [this] { index().header[0x0B] = 50; }, "keys per node"},
      {"unknown flag", [this] { ix::Put16(index().header + 0x16, 0x8025); },
       "unknown bit"},
      {"collate size", [this] { ix::Put16(index().header + 0xFE, 256); },
       "collate size"},
      {"parts", [this] { index().header[0xA3] = 3; }, "parts produce"},
      {"key flags 0", [this] { ix::Put16(index().header + 0x16, 0); },
       "key flags are 0"},
      {"an integer key of two parts",
       [this] {
         // Two parts of 2 bytes still add up to the key length of 4, so the length sum holds and
         // only the one-part rule for integer keys is broken.
         index().header[0xA1] = 2;
         index().header[0xA3] = 2;
         index().header[0xA7] = 2;
       },
       "integer key"},
      {"root rule", [this] { ix::SetKeyCount(index().header, 0); },
       "does not agree"},
      {"key count", [this] { ix::SetKeyCount(index().header, 56); },
       "key count 56"},
      {"order inside a node", [this] { PokeBlock(2, 3, {99}); },
       "does not sort"},
      {"order across a parent", [this] { PokeBlock(2, 3, {20}); },
       "does not sort"},
      {"record 0",
       [this] {
         // Entry 0 starts at byte 3 and its 4-byte key ends at 6, so its record number is bytes 7
         // to 9.
         PokeBlock(2, 3 + 4, {0, 0, 0});
       },
       "record 0"},
      {"empty reachable node", [this] { PokeBlock(2, 0, {0}); },
       "holds 0 entries"},
      {"child beyond next block",
       [this] {
         PokeBlock(2, 1, {9, 0});
       },
       "beyond next block"},
      {"cycle",
       [this] {
         // Block 3 is the root, so its own child leads back to it.
         PokeBlock(2, 1, {3, 0});
       },
       "reached twice"},
      {"free block with data", [this] { PokeBlock(1, 100, {1}); },
       "holds data"},
      {"free block in use", [this] { ix::SetFreeHead(index().header, 2); },
       "already in use"},
      {"unreachable node",
       [this] {
         // Emptying the free list orphans block 1; the nonzero count then keeps it from passing as
         // a leftover.
         ix::SetFreeHead(index().header, 0);
         PokeBlock(1, 0, {3});
       },
       "neither reachable nor free"},
      {"block beyond the end of the file",
       [this] { ix::SetNextBlock(index().header, 9); },
       "beyond the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilds the tree so that damage does not carry over between cases.
    Build();
    c.damage();
    engine::Status status = 0;
    const engine::IndexCheckReport report = Check(&status);
    EXPECT_EQ(status, engine::kDamagedIndex);
    // The status is the same for all cases, so only the text shows that the intended rule failed.
    EXPECT_NE(std::string(report.fault).find(c.fault), std::string::npos)
        << report.fault;
  }
}

// A tree deeper than 11 levels: a chain of 12 nodes under child 0.
TEST_F(IndexCheckTest, ATreeDeeperThanElevenLevelsIsAFault) {
  OpenIndex(kLongUnique, 4);
  for (uint16_t level = 0; level < 12; ++level) {
    Bytes node(ix::kBlockSize, 0);
    node[0] = 1;
    // Each node is the left child of the one before, so keys must fall with depth, from 100 down
    // to 89; order stays valid and depth is the only fault.
    ix::Put16(node.data() + 3, static_cast<uint16_t>(100 - level));
    ix::Put24(node.data() + 7, 1);
    // Level 0 sits in block 1 and points to block 2; the twelfth node keeps child 0 at zero and
    // ends the chain.
    if (level < 11)
      ix::Put16(node.data() + 1, static_cast<uint16_t>(level + 2));
    WriteBlock(static_cast<uint16_t>(level + 1), node);
  }
  ix::SetRoot(index().header, 1);
  ix::SetKeyCount(index().header, 12);
  ix::SetNextBlock(index().header, 13);
  engine::IndexCheckReport report{};
  EXPECT_EQ(engine::CheckIndex(index(), &report), engine::kDamagedIndex);
  EXPECT_NE(std::string(report.fault).find("deeper than 11"), std::string::npos)
      << report.fault;
}

TEST_F(IndexCheckTest, EmptyUnreferencedBlocksUpToOnePerLevelAreLeftovers) {
  Build();
  engine::Status status = 0;
  engine::IndexCheckReport report = Check(&status);
  ASSERT_EQ(status, 0) << report.fault;
  const uint32_t levels = report.levels;
  ASSERT_GE(levels, 2u);
  // A rebuild may leave the last node of each level empty.
  for (uint32_t n = 1; n <= levels; ++n) {
    // Next block is raised first, so the new block is next block - 1: from 4 it becomes 5, and
    // block 4 is written.
    ix::SetNextBlock(index().header, static_cast<uint16_t>(NextBlock() + 1));
    WriteBlock(static_cast<uint16_t>(NextBlock() - 1),
               Bytes(ix::kBlockSize, 0));
    report = Check(&status);
    EXPECT_EQ(status, 0) << report.fault;
    EXPECT_EQ(report.leftovers, n);
  }
  // With two levels this is the third empty block, one more than is accepted.
  ix::SetNextBlock(index().header, static_cast<uint16_t>(NextBlock() + 1));
  WriteBlock(static_cast<uint16_t>(NextBlock() - 1), Bytes(ix::kBlockSize, 0));
  report = Check(&status);
  EXPECT_EQ(status, engine::kDamagedIndex);
}

TEST_F(IndexCheckTest, AFileIsCheckedByName) {
  Build();
  // The header on disk still says the file is empty: blocks from next
  // block on are not part of it.
  engine::IndexCheckReport report{};
  EXPECT_EQ(engine::CheckIndexFile(name_.c_str(), &report), 0) << report.fault;
  EXPECT_EQ(report.keys, 0u);
  // Puts the current header on disk, so the check by name now sees the 57 keys.
  WriteBlock(0, Bytes(header(), header() + ix::kBlockSize));
  EXPECT_EQ(engine::CheckIndexFile(name_.c_str(), &report), 0) << report.fault;
  EXPECT_EQ(report.keys, 57u);
  // Block 1 is free: bytes 0 and 1 are its link, and byte 3 belongs to the part that must be zero.
  PokeBlock(1, 3, {9});
  EXPECT_EQ(engine::CheckIndexFile(name_.c_str(), &report),
            engine::kDamagedIndex);
  EXPECT_EQ(engine::CheckIndexFile("NONE.IX", &report), ERR_FILE_NOT_FOUND);
  // The first byte is a valid signature, but 100 bytes cannot hold the 512-byte header; this must
  // count as damage, not as a system error.
  testing_support::WriteFileBytes("SHORT.IX", Bytes(100, 0x14));
  EXPECT_EQ(engine::CheckIndexFile("SHORT.IX", &report), engine::kDamagedIndex);
}

}  // namespace
