// Tests of the rebuild's sort of one run: over many random runs of every key
// kind, with few, many and no equal keys, the order it leaves is exactly the
// order the text's quicksort leaves, byte for byte (equal keys decide the
// enumerators of a non-unique index).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/index/index_format.h"
#include "engine/index/keys.h"
#include "engine/index/reindex.h"
#include "testing/engine_files.h"

namespace engine {
namespace {

using Header = std::array<uint8_t, ix::kBlockSize>;

// The header fields the order of keys is read from.
Header OrderHeader(uint16_t flags, uint32_t key_length,
                   const uint8_t* table = nullptr) {
  Header h{};
  h[ix::kKeyLengthOffset] = static_cast<uint8_t>(key_length);
  if (table != nullptr) {
    flags |= KEY_COLLATED;
    std::memcpy(h.data() + ix::kCollateTableOffset, table, 256);
    ix::Put16(h.data() + ix::kCollateSizeOffset, 256);
  }
  ix::Put16(h.data() + ix::kKeyFlagsOffset, flags);
  return h;
}

// The text's quicksort, item by item: slot 0 takes a copy of the pivot, the
// smaller part is done first, differences count as unsigned 16-bit numbers.
void TextQuicksort(const uint8_t* header, uint8_t* items, uint32_t size,
                   uint32_t count) {
  if (count < 2) return;
  auto item = [&](int32_t i) { return items + i * size; };
  std::vector<std::pair<int32_t, int32_t>> pushed;
  int32_t lo = 1, hi = static_cast<int32_t>(count);
  std::vector<uint8_t> spare(size);
  for (;;) {
    std::memcpy(item(0), item((lo + hi) / 2), size);
    int32_t i = lo, j = hi;
    do {
      while (CompareKeys(header, item(i), item(0)) < 0) ++i;
      while (CompareKeys(header, item(j), item(0)) > 0) --j;
      if (i <= j) {
        std::memcpy(spare.data(), item(i), size);
        std::memcpy(item(i), item(j), size);
        std::memcpy(item(j), spare.data(), size);
        ++i;
        --j;
      }
    } while (i <= j);
    if (static_cast<uint16_t>(j - lo) < static_cast<uint16_t>(hi - i)) {
      if (i < hi) pushed.push_back({i, hi});
      hi = j;
    } else {
      if (lo < j) pushed.push_back({lo, j});
      lo = i;
    }
    if (lo < hi) continue;
    if (pushed.empty()) return;
    std::tie(lo, hi) = pushed.back();
    pushed.pop_back();
  }
}

struct Kind {
  const char* name;
  uint16_t flags;
  uint32_t key_length;  // enumerator included when not unique
  bool collated;
};

// How the keys of a run are drawn.
enum class Shape { kRandom, kAscending, kDescending, kNearlyAscending };

TEST(ReindexSortTest, LeavesTheQuicksortsOrderOfEqualKeys) {
  const std::array<uint8_t, 256> fold = testing_support::CaseFoldingTable();
  const Kind kinds[] = {
      {"short int", KEY_SHORT_INT, 4, false},
      {"unique signed short", KEY_UNIQUE | KEY_SHORT_INT | KEY_SIGNED, 2,
       false},
      {"signed long", KEY_LONG_INT | KEY_SIGNED, 6, false},
      {"unique long", KEY_UNIQUE | KEY_LONG_INT, 4, false},
      {"character", KEY_CHARACTER, 5, false},
      {"collated character", KEY_CHARACTER, 5, true},
      {"long character", KEY_UNIQUE | KEY_CHARACTER, 64, false},
      {"no type", 0, 3, false},
  };
  // Key values drawn from 1, 3, 1000 values, or nearly all distinct.
  const uint32_t value_ranges[] = {1, 3, 1000, 0xFFFFFFFFu};
  const Shape shapes[] = {Shape::kRandom, Shape::kAscending, Shape::kDescending,
                          Shape::kNearlyAscending};
  constexpr uint32_t kSortBytes = 16384, kSpareBytes = 8192;
  std::mt19937 random(20270102);
  for (const Kind& kind : kinds) {
    const Header header = OrderHeader(kind.flags, kind.key_length,
                                      kind.collated ? fold.data() : nullptr);
    const uint32_t size = kind.key_length + 3;
    const uint32_t capacity = kSortBytes / size - 1;
    const bool unique = (kind.flags & KEY_UNIQUE) != 0;
    const uint32_t body = unique ? kind.key_length : kind.key_length - 2;
    for (int trial = 0; trial < 120; ++trial) {
      const uint32_t range = value_ranges[trial % 4];
      const Shape shape = shapes[trial / 4 % 4];
      uint32_t count = trial < 16 ? static_cast<uint32_t>(trial % 5)
                                  : 5 + random() % (capacity - 4);
      if (trial % 7 == 0) count = capacity;
      SCOPED_TRACE(std::string(kind.name) + " trial " + std::to_string(trial) +
                   " count " + std::to_string(count));
      std::vector<uint32_t> values(count);
      for (uint32_t& v : values) v = range == 1 ? 7 : random() % range;
      if (shape != Shape::kRandom) std::sort(values.begin(), values.end());
      if (shape == Shape::kDescending)
        std::reverse(values.begin(), values.end());
      if (shape == Shape::kNearlyAscending && count > 1)
        std::swap(values[random() % count], values[random() % count]);
      const uint32_t first = random() % 100000;
      std::vector<uint8_t> items((count + 1) * size);
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t* item = items.data() + (i + 1) * size;
        // An integer key reads the value low byte first; a character key
        // orders by the same bytes.
        for (uint32_t b = 0; b < body; ++b)
          item[b] = static_cast<uint8_t>(values[i] >> (8 * (b % 4)));
        ix::Put24(item + kind.key_length, first + i + 1);
      }
      std::vector<uint8_t> want = items;
      TextQuicksort(header.data(), want.data(), size, count);
      bool strictly_ascending = true;
      for (uint32_t i = 2; i <= count; ++i)
        strictly_ascending =
            strictly_ascending &&
            CompareKeys(header.data(), items.data() + (i - 1) * size,
                        items.data() + i * size) < 0;
      for (const bool equal_keys_seen : {false, true}) {
        std::vector<uint8_t> got = items;
        std::vector<uint8_t> spare(kSpareBytes);
        bool seen = equal_keys_seen;
        const bool left = SortRunItems(header.data(), got.data(), size, count,
                                       spare.data(), kSpareBytes, &seen);
        EXPECT_EQ(left, strictly_ascending);
        EXPECT_TRUE(
            std::equal(got.begin() + size, got.end(), want.begin() + size))
            << "equal_keys_seen " << equal_keys_seen;
      }
    }
  }
}

}  // namespace
}  // namespace engine
