// Tests of request 67: the shape of rebuilt trees, their agreement with the
// trees that request 45 builds, the order of equal keys, the limits, keys
// equal to the sentinel, the temporary file, and what a failed rebuild
// leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "platform/dos/dos_seams.h"
#include "testing/index_fixture.h"

namespace {

using index_test::Entry;
using index_test::IndexFilesTest;
using index_test::kSignedLong;
using index_test::LongKey;
using index_test::MakeRecord;
using index_test::Record;
using testing_support::Call;
using testing_support::ReadFileBytes;
using testing_support::RestartEngine;

constexpr char kIndex[] = "TEST.IX";

// ---- reading an index file as bytes ---------------------------------------

uint16_t Get16(const std::vector<uint8_t>& f, size_t at) {
  return static_cast<uint16_t>(f[at] | (f[at + 1] << 8));
}
uint32_t Get24(const std::vector<uint8_t>& f, size_t at) {
  return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16);
}

struct FileHeader {
  uint16_t root;
  uint32_t keycount;
  uint16_t free_head;
  uint16_t next_block;
};

FileHeader HeaderOf(const std::vector<uint8_t>& f) {
  return {Get16(f, 1), Get24(f, 3), Get16(f, 6), Get16(f, 8)};
}

struct NodeEntry {
  int32_t num;  // the key as a 32-bit number (key length 4)
  uint32_t recno;
  uint16_t child;
};
struct Node {
  uint16_t child0;
  std::vector<NodeEntry> entries;
};

// Node of block b of an index with 4-byte keys.
Node NodeOf(const std::vector<uint8_t>& f, uint32_t b) {
  const size_t at = b * 512;
  Node node{Get16(f, at + 1), {}};
  for (uint32_t i = 0; i < f[at]; ++i) {
    const size_t e = at + 3 + i * 9;
    int32_t num;
    std::memcpy(&num, &f[e], 4);
    node.entries.push_back({num, Get24(f, e + 4), Get16(f, e + 7)});
  }
  return node;
}

// A permutation of 0 .. n-1 that is far from sorted.
uint32_t Scramble(uint32_t i, uint32_t n) {
  return static_cast<uint32_t>((uint64_t{i} * 7919u + 13u) % n);
}

// Ten letters that are distinct for distinct v.
std::string NameFor(uint32_t v, size_t width = 10) {
  std::string s(width, 'A');
  for (size_t i = width; i-- > 0 && v != 0; v /= 26)
    s[i] = static_cast<char>('A' + v % 26);
  return s;
}

class ReindexTest : public IndexFilesTest {
 protected:
  void SetUp() override {
    IndexFilesTest::SetUp();
    data_ = OpenNewData();
  }

  // kLateDescending: ascending, except that the last quarter of the values
  // comes in descending order (runs in order, then runs that are not).
  enum class Order { kScrambled, kAscending, kDescending, kLateDescending };

  // Records 1 to n with NUM = the record's place in the given order minus
  // n/2 and NAME spelling the same number.
  void AddScrambled(uint32_t n, size_t name_width = 10,
                    Order order = Order::kScrambled) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t late = n - n / 4;
      const uint32_t v = order == Order::kAscending    ? i
                         : order == Order::kDescending ? n - 1 - i
                         : order == Order::kLateDescending
                             ? (i < late ? i : n - 1 - (i - late))
                         : n < 2 ? i
                                 : Scramble(i, n);
      Append(data_,
             MakeRecord(static_cast<int32_t>(v) - static_cast<int32_t>(n / 2),
                        NameFor(v, name_width)));
    }
  }

  void AddSequential(uint32_t n, int32_t first = 1) {
    for (uint32_t i = 0; i < n; ++i)
      Append(data_, MakeRecord(first + static_cast<int32_t>(i), "x"));
  }

  uint16_t data_ = 0;
};

// ---- shape ----------------------------------------------------------------

TEST_F(ReindexTest, EmptyDataFileLeavesOneHeaderBlock) {
  const uint16_t ix = OpenNewIndex(data_, kIndex, "NUM", kSignedLong);
  for (int32_t k = 1; k <= 200; ++k) ASSERT_EQ(StoreKey(ix, LongKey(k), 1), 0);
  ASSERT_EQ(Reindex({ix}), 0);
  const auto file = ReadFileBytes(kIndex);
  ASSERT_EQ(file.size(), 512u);
  const FileHeader h = HeaderOf(file);
  EXPECT_EQ(h.root, 0);
  EXPECT_EQ(h.keycount, 0u);
  EXPECT_EQ(h.next_block, 1);
  EXPECT_EQ(h.free_head, 0);
  EXPECT_TRUE(Walk(ix).empty());
}

TEST_F(ReindexTest, ShapesWithFiftySixKeysPerNode) {
  struct Case {
    uint32_t records;
    uint16_t root;
    size_t file_size;
  };
  for (const Case c : {Case{1, 1, 1024}, Case{56, 1, 1024}, Case{57, 3, 2048},
                       Case{112, 3, 2048}}) {
    SCOPED_TRACE(c.records);
    RestartEngine();
    for (const char* f : {"TEST.DBF", kIndex}) std::filesystem::remove(f);
    data_ = OpenNewData();
    AddSequential(c.records);
    const uint16_t ix = OpenNewIndex(data_, kIndex, "NUM", kSignedLong);
    ASSERT_EQ(Reindex({ix}), 0);
    ExpectSound(ix);
    const auto file = ReadFileBytes(kIndex);
    ASSERT_EQ(file.size(), c.file_size);
    const FileHeader h = HeaderOf(file);
    EXPECT_EQ(h.root, c.root);
    EXPECT_EQ(h.keycount, c.records);
    EXPECT_EQ(h.next_block, c.root + 1);
    EXPECT_EQ(h.free_head, 0);
    if (c.records <= 56) {
      EXPECT_EQ(NodeOf(file, 1).entries.size(), c.records);
      continue;
    }
    const Node leaf1 = NodeOf(file, 1);
    ASSERT_EQ(leaf1.entries.size(), 55u);
    EXPECT_EQ(leaf1.entries.front().num, 1);
    EXPECT_EQ(leaf1.entries.back().num, 55);
    const Node root = NodeOf(file, 3);
    ASSERT_EQ(root.entries.size(), 2u);
    EXPECT_EQ(root.child0, 1);
    EXPECT_EQ(root.entries[0].num, 56);
    EXPECT_EQ(root.entries[0].recno, 56u);
    EXPECT_EQ(root.entries[1].num, static_cast<int32_t>(c.records));
    EXPECT_EQ(root.entries[1].child, 0);
    if (c.records == 57) {
      EXPECT_TRUE(NodeOf(file, 2).entries.empty());  // emptied, unreferenced
      EXPECT_EQ(root.entries[0].child, 0);
    } else {
      EXPECT_EQ(root.entries[0].child, 2);
      EXPECT_EQ(NodeOf(file, 2).entries.size(), 55u);
    }
  }
}

// ---- agreement with request 45 --------------------------------------------

struct KeyKind {
  const char* expression;
  uint16_t flags;
  size_t name_width;    // of the generated names
  uint32_t key_length;  // L
};

const KeyKind kKinds[] = {
    {"NUM", kSignedLong, 10, 4},                                // K = 56
    {"SUBSTR(NAME,1,10)", KEY_UNIQUE | KEY_CHARACTER, 10, 10},  // K = 33
    {"NAME", KEY_CHARACTER, 62, 64},                            // K = 7
};

TEST_F(ReindexTest, RebuiltTreesHoldWhatStoresBuild) {
  for (const KeyKind& kind : kKinds) {
    const uint32_t K = 509 / (kind.key_length + 5);
    // K x K + 1 empties the last node of two levels.
    std::vector<uint32_t> sizes = {0, 1, K - 1, K, K + 1, K * K, K * K + 1};
    if (kind.key_length <= 10) sizes.push_back(100000);
    for (const uint32_t n : sizes) {
      // Big files also in key order (runs that follow each other), in
      // reverse order and in order until late.
      std::vector<Order> orders = {Order::kScrambled};
      if (n >= K * K)
        orders = {Order::kScrambled, Order::kAscending, Order::kDescending,
                  Order::kLateDescending};
      for (const Order order : orders) {
        SCOPED_TRACE(std::string(kind.expression) + " n=" + std::to_string(n) +
                     " order " + std::to_string(static_cast<int>(order)));
        RestartEngine();
        for (const char* f : {"TEST.DBF", "A.IX", "B.IX"})
          std::filesystem::remove(f);
        data_ = OpenNewData();
        AddScrambled(n, kind.name_width, order);
        const uint16_t rebuilt =
            OpenNewIndex(data_, "A.IX", kind.expression, kind.flags);
        const uint16_t stored =
            OpenNewIndex(data_, "B.IX", kind.expression, kind.flags);
        for (uint32_t r = 1; r <= n; ++r)
          ASSERT_EQ(StoreKeyOf(stored, ReadRec(data_, r), r), 0);
        ASSERT_EQ(Reindex({rebuilt}), 0);
        ExpectSound(rebuilt);
        const auto walked = Walk(rebuilt);
        ASSERT_EQ(walked.size(), n);
        EXPECT_TRUE(walked == Walk(stored));
        EXPECT_EQ(KeyCount(rebuilt), n);
        const FileHeader h = HeaderOf(ReadFileBytes("A.IX"));
        EXPECT_EQ(std::filesystem::file_size("A.IX"), (h.root + 1u) * 512u);
        // Every key is found by an equal search.
        for (size_t i = 0; i < walked.size();
             i += std::max<size_t>(1, n / 500)) {
          std::vector<uint8_t> key = walked[i].key;
          key.resize(64);
          AccessPack p{};
          p.handle = rebuilt;
          p.keybuffer = key.data();
          ASSERT_EQ(Call(p, OP_EQUAL_KEY), 0);
          EXPECT_EQ(+p.recno, walked[i].recno);
        }
      }
    }
  }
}

// ---- the order of equal keys ----------------------------------------------

// The rebuild's order, computed independently: runs of T items in record
// order, each sorted by the quicksort of the rebuild, then merged with ties
// to the earlier run (a stable sort of the concatenated runs does the same).
struct Item {
  std::vector<uint8_t> key;
  uint32_t recno;
};

// Whether key body a sorts before b (the enumerator bytes take no part).
using KeyLess = bool (*)(const std::vector<uint8_t>& a,
                         const std::vector<uint8_t>& b);

bool BytesBefore(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return a < b;
}

bool SignedLongBefore(const std::vector<uint8_t>& a,
                      const std::vector<uint8_t>& b) {
  int32_t x, y;
  std::memcpy(&x, a.data(), 4);
  std::memcpy(&y, b.data(), 4);
  return x < y;
}

void ModelQuicksort(std::vector<Item>& v, int32_t m, KeyLess key_less) {
  auto less = [&](const Item& a, const Item& b) {
    return key_less(a.key, b.key);
  };
  std::vector<std::pair<int32_t, int32_t>> stack;
  int32_t lo = 1, hi = m;
  if (m < 2) return;
  while (true) {
    v[0] = v[(lo + hi) / 2];
    int32_t i = lo, j = hi;
    do {
      while (less(v[i], v[0])) ++i;
      while (less(v[0], v[j])) --j;
      if (i <= j) std::swap(v[i++], v[j--]);
    } while (i <= j);
    if (static_cast<uint16_t>(j - lo) < static_cast<uint16_t>(hi - i)) {
      if (i < hi) stack.push_back({i, hi});
      hi = j;
    } else {
      if (lo < j) stack.push_back({lo, j});
      lo = i;
    }
    if (lo < hi) continue;
    if (stack.empty()) return;
    std::tie(lo, hi) = stack.back();
    stack.pop_back();
  }
}

std::vector<Entry> ModelNonUniqueRebuild(
    const std::vector<std::vector<uint8_t>>& keys, uint32_t record_length,
    KeyLess key_less) {
  const uint32_t n = static_cast<uint32_t>(keys.size());
  const uint32_t S = static_cast<uint32_t>(keys[0].size()) + 3;
  const uint32_t R = std::min(8192 / record_length, n);
  const uint32_t M = std::min(16384 / S - 1, n);
  const uint32_t T = M / R * R;
  std::vector<Item> merged;
  for (uint32_t start = 0; start < n; start += T) {
    const uint32_t m = std::min(T, n - start);
    std::vector<Item> run(m + 1);
    for (uint32_t i = 0; i < m; ++i)
      run[i + 1] = {keys[start + i], start + i + 1};
    ModelQuicksort(run, static_cast<int32_t>(m), key_less);
    merged.insert(merged.end(), run.begin() + 1, run.end());
  }
  std::stable_sort(
      merged.begin(), merged.end(),
      [&](const Item& a, const Item& b) { return key_less(a.key, b.key); });
  std::vector<Entry> out;
  uint16_t counter = 0;
  for (size_t i = 0; i < merged.size(); ++i) {
    counter = (i > 0 && merged[i].key == merged[i - 1].key) ? counter + 1 : 0;
    std::vector<uint8_t> key = merged[i].key;
    key[key.size() - 2] = static_cast<uint8_t>(counter >> 8);
    key[key.size() - 1] = static_cast<uint8_t>(counter);
    out.push_back({key, merged[i].recno});
  }
  return out;
}

TEST_F(ReindexTest, ThreeEqualKeysAreNumberedInMergeOrder) {
  for (int i = 0; i < 3; ++i) Append(data_, MakeRecord(i, "SAME"));
  const uint16_t ix =
      OpenNewIndex(data_, kIndex, "SUBSTR(NAME,1,4)", KEY_CHARACTER);
  ASSERT_EQ(Reindex({ix}), 0);
  // The quicksort leaves three equal items in the order 3, 2, 1.
  const std::vector<Entry> want = {
      {{'S', 'A', 'M', 'E', 0, 0}, 3},
      {{'S', 'A', 'M', 'E', 0, 1}, 2},
      {{'S', 'A', 'M', 'E', 0, 2}, 1},
  };
  EXPECT_EQ(Walk(ix), want);
}

TEST_F(ReindexTest, EnumeratorsFollowTheMergeOrderAcrossRuns) {
  // Records of 70 bytes make runs of 2691 items with 1-byte character keys
  // and 2340 with signed long keys: 6000 records give three runs merged at
  // once, 60000 records 23 or 26 runs, merged in groups first. Five bodies
  // put equal keys in every run many times; the equal pairs among otherwise
  // distinct numbers (one in every 5000 records) are found only after their
  // run was sorted once.
  struct Case {
    const char* expression;
    uint16_t flags;
    int32_t (*num)(uint32_t i, uint32_t n);  // NUM of record i + 1
    KeyLess less;
  };
  auto five = [](uint32_t i, uint32_t) {
    return static_cast<int32_t>((i * 7 + i / 13) % 5) - 2;
  };
  auto few_pairs = [](uint32_t i, uint32_t n) {
    const uint32_t j = i % 5000 == 1 ? i - 1 : i;
    return static_cast<int32_t>(Scramble(j, n)) - static_cast<int32_t>(n / 2);
  };
  const Case cases[] = {
      {"SUBSTR(NAME,1,1)", KEY_CHARACTER, five, BytesBefore},
      {"NUM", KEY_LONG_INT | KEY_SIGNED, five, SignedLongBefore},
      {"NUM", KEY_LONG_INT | KEY_SIGNED, few_pairs, SignedLongBefore},
  };
  for (const Case& c : cases) {
    for (const uint32_t n : {6000u, 60000u}) {
      SCOPED_TRACE(std::string(c.expression) + " n=" + std::to_string(n));
      RestartEngine();
      for (const char* f : {"TEST.DBF", kIndex}) std::filesystem::remove(f);
      data_ = OpenNewData();
      const bool character = (c.flags & KEY_CHARACTER) != 0;
      std::vector<std::vector<uint8_t>> keys;
      for (uint32_t i = 0; i < n; ++i) {
        const int32_t num = c.num(i, n);
        const char body = character ? static_cast<char>('C' + num) : 'x';
        Append(data_, MakeRecord(num, std::string(1, body)));
        std::vector<uint8_t> key(character ? 1 : 4);
        if (character)
          key[0] = static_cast<uint8_t>(body);
        else
          std::memcpy(key.data(), &num, 4);
        key.resize(key.size() + 2, 0);
        keys.push_back(key);
      }
      const uint16_t ix = OpenNewIndex(data_, kIndex, c.expression, c.flags);
      ASSERT_EQ(Reindex({ix}), 0);
      ExpectSound(ix);
      const auto want =
          ModelNonUniqueRebuild(keys, index_test::kRecordLength, c.less);
      EXPECT_TRUE(Walk(ix) == want);
      EXPECT_EQ(KeyCount(ix), n);
    }
  }
}

TEST_F(ReindexTest, DeletedRecordsAreIndexed) {
  AddSequential(10);
  for (uint32_t r : {2u, 5u, 10u}) {
    AccessPack p{};
    p.handle = data_;
    p.recno = r;
    ASSERT_EQ(Call(p, OP_DELETE_RECORD), 0);
  }
  const uint16_t ix = OpenNewIndex(data_, kIndex, "NUM", kSignedLong);
  ASSERT_EQ(Reindex({ix}), 0);
  EXPECT_EQ(Walk(ix).size(), 10u);
  EXPECT_EQ(KeyCount(ix), RecordCount(data_));
}

// ---- keys equal to the sentinel -------------------------------------------

TEST_F(ReindexTest, KeysEqualToTheSentinelAreIndexed) {
  struct Case {
    const char* what;
    const char* expression;
    uint16_t flags;
    std::string name;  // the sentinel-like NAME
    int32_t num;       // the sentinel-like NUM
  };
  const std::string ff(4, '\xFF');
  const Case cases[] = {
      {"signed long", "NUM", kSignedLong, "a", 0x7FFFFFFF},
      {"unsigned long", "NUM", KEY_UNIQUE | KEY_LONG_INT, "a", -1},
      {"binary character", "SUBSTR(NAME,1,4)", KEY_UNIQUE | KEY_CHARACTER, ff,
       0},
  };
  for (const Case& c : cases) {
    // Total 3000 records: the sentinel-like key lands in the first run and
    // in the padded last one.
    for (const uint32_t at : {0u, 2999u}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(at));
      RestartEngine();
      for (const char* f : {"TEST.DBF", kIndex}) std::filesystem::remove(f);
      data_ = OpenNewData();
      for (uint32_t i = 0; i < 3000; ++i) {
        if (i == at)
          Append(data_, MakeRecord(c.num, c.name));
        else
          Append(data_,
                 MakeRecord(static_cast<int32_t>(i) + 5, NameFor(i + 5, 4)));
      }
      const uint16_t ix = OpenNewIndex(data_, kIndex, c.expression, c.flags);
      ASSERT_EQ(Reindex({ix}), 0);
      ExpectSound(ix);
      const auto walked = Walk(ix);
      ASSERT_EQ(walked.size(), 3000u);
      EXPECT_EQ(walked.back().recno, at + 1);
    }
  }
}

TEST_F(ReindexTest, KeyWeighingLikeTheSentinelInACollatedIndex) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  table['Q'] = 0xFF;  // Q weighs as much as 0xFF
  for (uint32_t r = 1; r <= 100; ++r)
    Append(data_, MakeRecord(static_cast<int32_t>(r), NameFor(r, 4)));
  Append(data_, MakeRecord(0, "QQQQ"));
  ASSERT_EQ(testing_support::CreateIndexFile(
                kIndex, "SUBSTR(NAME,1,4)", data_,
                KEY_UNIQUE | KEY_CHARACTER | KEY_COLLATED, 437, 1, table),
            0);
  const uint16_t ix = OpenIndex(data_, kIndex);
  ASSERT_EQ(Reindex({ix}), 0);
  const auto walked = Walk(ix);
  ASSERT_EQ(walked.size(), 101u);
  EXPECT_EQ(walked.back().recno, 101u);
}

// ---- chains and failures before the tree is touched -----------------------

TEST_F(ReindexTest, DuplicateKeyInAUniqueIndexFailsInItsPack) {
  AddSequential(5);
  Append(data_, MakeRecord(3, "again"));
  const uint16_t by_name =
      OpenNewIndex(data_, "N.IX", "SUBSTR(NAME,1,5)", KEY_CHARACTER);
  const uint16_t by_num = OpenNewIndex(data_, kIndex, "NUM", kSignedLong);
  std::vector<uint16_t> stats;
  EXPECT_EQ(Reindex({by_name, by_num}, &stats), 2);
  EXPECT_EQ(stats, (std::vector<uint16_t>{0, ERR_KEY_EXISTS}));
  EXPECT_EQ(Walk(by_name).size(), 6u);  // the first pack's index is rebuilt
}

TEST_F(ReindexTest, ChainStopsAtTheFirstBadPack) {
  AddSequential(5);
  const uint16_t ix = OpenNewIndex(data_, kIndex, "NUM", kSignedLong);
  std::vector<uint16_t> stats;
  EXPECT_EQ(Reindex({ix, 200, ix}, &stats), 2);
  EXPECT_EQ(stats, (std::vector<uint16_t>{0, ERR_HANDLE_NOT_OPEN, 0xEEEE}));
  EXPECT_EQ(Walk(ix).size(), 5u);
  EXPECT_EQ(Reindex({data_}, &stats), 1);
  EXPECT_EQ(stats[0], ERR_WRONG_FILE_KIND);
  Close(data_, OP_CLOSE_DATA);
  EXPECT_EQ(Reindex({ix}, &stats), 1);
  EXPECT_EQ(stats[0], ERR_HANDLE_NOT_OPEN);
}

// An index with the keys 1 to 300 stored one by one, over 400 records, and
// its bytes.
class RebuildFailureTest : public ReindexTest {
 protected:
  void SetUp() override {
    ReindexTest::SetUp();
    AddSequential(400);
    ix_ = OpenNewIndex(data_, kIndex, "NUM", kSignedLong);
    for (int32_t k = 1; k <= 300; ++k)
      ASSERT_EQ(StoreKey(ix_, LongKey(k), static_cast<uint32_t>(k)), 0);
    HandlePack flush{};
    flush.handle = ix_;
    ASSERT_EQ(Call(flush, OP_FLUSH_INDEX_HEADER), 0);
    before_ = ReadFileBytes(kIndex);
    walk_before_ = Walk(ix_);
  }

  // Files in the directory besides the data and index files.
  std::vector<std::string> StrayFiles(const std::string& where = ".") {
    std::vector<std::string> stray;
    for (const auto& e : std::filesystem::directory_iterator(where)) {
      const std::string name = e.path().filename().string();
      // The journals stay beside their files while these are open.
      if (name != "TEST.DBF" && name != "TEST.DBF-unit" && name != kIndex &&
          name != std::string(kIndex) + "-journal" && e.is_regular_file())
        stray.push_back(name);
    }
    return stray;
  }

  void ExpectIntact() {
    EXPECT_EQ(ReadFileBytes(kIndex), before_);
    EXPECT_TRUE(Walk(ix_) == walk_before_);
  }

  uint16_t ix_ = 0;
  std::vector<uint8_t> before_;
  std::vector<Entry> walk_before_;
};

TEST_F(RebuildFailureTest, TooLittleMemoryLeavesTheIndexUntouched) {
  dos::seams::SetLargestFree(32767);
  std::vector<uint16_t> stats;
  EXPECT_EQ(Reindex({ix_}, &stats), 1);
  EXPECT_EQ(stats[0], ERR_NOT_ENOUGH_MEMORY);
  ExpectIntact();
  dos::seams::SetLargestFree(32768);
  EXPECT_EQ(Reindex({ix_}), 0);
  EXPECT_EQ(Walk(ix_).size(), 400u);
}

TEST_F(RebuildFailureTest, TemporaryFileGoesToTmpAndIsRemoved) {
  std::filesystem::create_directory("work");
  struct Case {
    std::string tmp;
    std::vector<uint16_t> stats;  // any of these
  };
  const Case cases[] = {
      {"missing", {ERR_FILE_NOT_FOUND, ERR_PATH_NOT_FOUND}},
      {std::string(70, 'd'), {ERR_PATH_NOT_FOUND}},  // too long for a name
      {"work", {0}},
      {"work\\", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmp);
    std::string env = "PATH=/bin";
    env.push_back('\0');
    env += "TMP=" + c.tmp;
    env.push_back('\0');
    env.push_back('\0');
    dos::seams::SetEnvironment(std::span<const char>(env.data(), env.size()));
    std::vector<uint16_t> stats;
    (void)Reindex({ix_}, &stats);
    EXPECT_NE(std::find(c.stats.begin(), c.stats.end(), stats[0]),
              c.stats.end())
        << stats[0];
    if (stats[0] != 0) ExpectIntact();
    EXPECT_TRUE(StrayFiles().empty());
    EXPECT_TRUE(std::filesystem::is_empty("work"));
  }
}

// Every write and every read of a rebuild failed in turn: the index is the
// old tree, as it was, unless the new one was complete. The temporary file
// never stays.
TEST_F(RebuildFailureTest, EachFailedReadOrWriteLeavesAUsableIndex) {
  for (const dos::seams::Call kind :
       {dos::seams::Call::kWrite, dos::seams::Call::kRead,
        dos::seams::Call::kOpen, dos::seams::Call::kCreate,
        dos::seams::Call::kSeek, dos::seams::Call::kClose}) {
    for (uint32_t nth = 1;; ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " #" +
                   std::to_string(nth));
      dos::seams::FailNth(kind, nth, ERR_WRITE_FAULT);
      std::vector<uint16_t> stats;
      const uint16_t result = Reindex({ix_}, &stats);
      dos::seams::FailNth(kind, 0, 0);
      EXPECT_TRUE(StrayFiles().empty());
      ExpectSound(ix_);
      if (result == 0) {
        EXPECT_EQ(Walk(ix_).size(), 400u);
        EXPECT_GT(nth, 1u) << "no call of this kind was failed";
        break;
      }
      EXPECT_EQ(result, 1);
      EXPECT_EQ(stats[0], ERR_WRITE_FAULT);
      if (ReadFileBytes(kIndex) != before_) {
        // Failed in the finish, after the new tree was complete: the header
        // image describes it and stays marked changed.
        EXPECT_EQ(Walk(ix_).size(), 400u);
        EXPECT_EQ(KeyCount(ix_), 400u);
      } else {
        // Failed before the first block was overwritten, or after it: the
        // journal gave the old tree back, byte for byte.
        ExpectIntact();
      }
      // Whatever happened, the next rebuild gives the whole index.
      ASSERT_EQ(Reindex({ix_}), 0);
      ASSERT_EQ(Walk(ix_).size(), 400u);
      // Back to the state the next round starts from.
      RestartEngine();
      testing_support::WriteFileBytes(kIndex, before_);
      data_ = 0;
      ASSERT_EQ(testing_support::OpenDataFile("TEST.DBF", &data_), 0);
      ix_ = OpenIndex(data_, kIndex);
      ASSERT_LT(nth, 200u);
    }
  }
}

// ---- limits ----------------------------------------------------------------

TEST_F(ReindexTest, RunLimitsFailWithEight) {
  // Key length 64 (S = 67), records of 70 bytes: R = 117, M = 243, T = 234.
  // 428 runs fit the 512-run limit but leave no item per run in the 8192-byte
  // merge buffer; 513 runs pass the run limit itself.
  struct Case {
    uint32_t records;
  };
  for (const Case c : {Case{100000}, Case{512 * 234 + 1}}) {
    SCOPED_TRACE(c.records);
    RestartEngine();
    for (const char* f : {"TEST.DBF", kIndex}) std::filesystem::remove(f);
    data_ = OpenNewData();
    AddSequential(c.records);
    const uint16_t ix = OpenNewIndex(data_, kIndex, "NAME", KEY_CHARACTER);
    ASSERT_EQ(KeyLength(ix), 64u);
    const auto before = ReadFileBytes(kIndex);
    std::vector<uint16_t> stats;
    EXPECT_EQ(Reindex({ix}, &stats), 1);
    EXPECT_EQ(stats[0], ERR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(ReadFileBytes(kIndex), before);
  }
}

}  // namespace

namespace {

// A data file whose header claims a count near 2^32 (or far more than 512
// runs): the run arithmetic is done in 64 bits, so the rebuild refuses with
// 8 before it reads a record or writes a temporary file, and the index is
// untouched.
TEST_F(ReindexTest, AHostileRecordCountIsRefusedBeforeAnyRead) {
  AddSequential(3);
  const uint16_t ix = OpenNewIndex(data_, kIndex, "NUM", kSignedLong);
  ASSERT_EQ(testing_support::OnHandle(OP_FLUSH_DATA_HEADER, data_), 0);
  for (uint32_t count : {0xFFFFFFF8u, 0xFFFFFFFFu, 0x80000000u, 0x00FFFFFFu}) {
    SCOPED_TRACE(count);
    auto file = ReadFileBytes("TEST.DBF");
    std::memcpy(file.data() + 4, &count, 4);
    testing_support::WriteFileBytes("TEST.DBF", file);
    ASSERT_EQ(testing_support::OnHandle(OP_READ_DATA_HEADER, data_), 0);
    const auto before = ReadFileBytes(kIndex);
    dos::seams::Reset();
    std::vector<uint16_t> stats;
    EXPECT_EQ(Reindex({ix}, &stats), 1);
    EXPECT_EQ(stats[0], ERR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(dos::seams::CallCount(dos::seams::Call::kRead), 0u);
    EXPECT_EQ(ReadFileBytes(kIndex), before);
  }
}

}  // namespace

namespace {

// Key flags with no type bit (KEY_SIGNED alone, which create takes): every
// key compares equal to every other, enumerators included, so such an index
// holds one key at most. A store of a second key gives 201 and so does the
// rebuild, instead of numbering keys that its own comparison cannot order.
TEST_F(ReindexTest, KeysThatCannotBeToldApartFailAsAStoreWould) {
  AddSequential(2);
  const uint16_t ix = OpenNewIndex(data_, kIndex, "NUM", KEY_SIGNED);
  std::vector<uint16_t> stats;
  EXPECT_EQ(Reindex({ix}, &stats), 1);
  EXPECT_EQ(stats[0], ERR_KEY_EXISTS);
}

}  // namespace
