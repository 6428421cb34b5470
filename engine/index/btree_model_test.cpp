// Long seeded sequences of stores and deletes for every kind of key, each
// step compared with an ordered model that knows the index's ordering, the
// navigation compared too, and the whole file checked as it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>

#include "testing/btree_fixture.h"
#include "testing/engine_files.h"

namespace {

using tree_testing::Bytes;
using tree_testing::IntKey;
using tree_testing::TreeTest;
namespace ix = engine::ix;

struct Kind {
  const char* name;
  uint16_t flags;
  uint32_t body;
  bool collated;  // through a case-folding collate table
};

// The index's ordering, written out on its own: character bodies byte by
// byte (through the table when collated), integer bodies as numbers, then
// the enumerator of a non-unique index as a 16-bit number.
struct Order {
  const Kind* kind;
  const uint8_t* table;

  int64_t Number(const Bytes& k) const {
    uint64_t v = 0;
    for (uint32_t i = 0; i < kind->body; ++i) v |= uint64_t{k[i]} << (8 * i);
    if ((kind->flags & KEY_SIGNED) && (v >> (8 * kind->body - 1))) {
      return static_cast<int64_t>(v) - (int64_t{1} << (8 * kind->body));
    }
    return static_cast<int64_t>(v);
  }
  int Compare(const Bytes& a, const Bytes& b) const {
    if (kind->flags & KEY_CHARACTER) {
      for (uint32_t i = 0; i < kind->body; ++i) {
        const int wa = kind->collated ? table[a[i]] : a[i];
        const int wb = kind->collated ? table[b[i]] : b[i];
        if (wa != wb) return wa < wb ? -1 : 1;
      }
    } else {
      const int64_t na = Number(a), nb = Number(b);
      if (na != nb) return na < nb ? -1 : 1;
    }
    if (kind->flags & KEY_UNIQUE) return 0;
    const int ea = a[kind->body] << 8 | a[kind->body + 1];
    const int eb = b[kind->body] << 8 | b[kind->body + 1];
    return ea < eb ? -1 : (ea > eb ? 1 : 0);
  }
  bool operator()(const Bytes& a, const Bytes& b) const {
    return Compare(a, b) < 0;
  }
};

enum class Sequence { kAscending, kDescending, kRandom };

class ModelTest : public TreeTest, public ::testing::WithParamInterface<Kind> {
 protected:
  using Model = std::map<Bytes, uint32_t, Order>;

  void SetUp() override {
    TreeTest::SetUp();
    table_ = testing_support::CaseFoldingTable();
    OpenIndex(kind().flags, kind().body,
              kind().collated ? table_.data() : nullptr);
  }
  const Kind& kind() { return GetParam(); }
  bool unique() { return (kind().flags & KEY_UNIQUE) != 0; }

  // A body from a small space, so that bodies repeat (and, collated, differ
  // only in case).
  Bytes Body(uint32_t space) {
    Bytes body(kind().body);
    if (kind().flags & KEY_CHARACTER) {
      static const char kLetters[] = "aAbBcCzZ";
      uint32_t v = random_() % space;
      for (uint32_t i = 0; i < kind().body; ++i) {
        body[i] = static_cast<uint8_t>(kLetters[v % 8]);
        v /= 8;
      }
    } else {
      // Spread over the whole range of the body, both signs.
      const uint32_t v = (random_() % space) * 2654435761u;
      for (uint32_t i = 0; i < kind().body; ++i) {
        body[i] = static_cast<uint8_t>(v >> (8 * (kind().body - 1 - i)));
      }
    }
    return body;
  }
  // A new key: in a non-unique index the body gets the next enumerator not
  // yet given to it, as request 65 numbers duplicates.
  Bytes NewKey(uint32_t space) {
    Bytes key = Body(space);
    if (!unique()) {
      const uint16_t e = enumerators_[key]++;
      key.push_back(static_cast<uint8_t>(e >> 8));
      key.push_back(static_cast<uint8_t>(e));
    }
    return key;
  }

  // The key after (or before) key in the model, or empty at the end.
  Bytes After(const Model& model, const Bytes& key) {
    auto it = model.upper_bound(key);
    return it == model.end() ? Bytes{} : it->first;
  }
  Bytes Before(const Model& model, const Bytes& key) {
    auto it = model.lower_bound(key);
    return it == model.begin() ? Bytes{} : std::prev(it)->first;
  }
  void ExpectStep(engine::Status status, const Bytes& expected,
                  engine::Status end, const Model& model) {
    if (expected.empty()) {
      EXPECT_EQ(status, end);
      return;
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CurrentKey(), expected);
    EXPECT_EQ(index().current_recno, model.at(expected));
  }

  void StoreStep(Model& model, const Bytes& key) {
    const uint32_t recno = 1 + random_() % 0xFFFFFF;
    const bool present = model.count(key) != 0;
    const engine::Status status = Store(key, recno);
    if (present) {
      ASSERT_EQ(status, ERR_KEY_EXISTS);
      return;
    }
    ASSERT_EQ(status, 0);
    model.emplace(key, recno);
    EXPECT_EQ(CurrentKey(), key);
    EXPECT_EQ(index().current_recno, recno);
    ExpectStep(engine::TreeNext(index()), After(model, key), ERR_END_OF_INDEX,
               model);
  }

  void DeleteStep(Model& model, const Bytes& key) {
    const bool present = model.count(key) != 0;
    const engine::Status status = Remove(key);
    if (!present) {
      ASSERT_EQ(status, model.empty() ? ERR_INDEX_EMPTY : ERR_KEY_NOT_FOUND);
      return;
    }
    ASSERT_EQ(status, 0);
    model.erase(key);
    if (model.empty()) {
      EXPECT_EQ(index().current_node, 0);
      return;
    }
    // From where the key was: next gives the key after it, and (from the
    // same place again) prev the key before it.
    ExpectStep(engine::TreeNext(index()), After(model, key), ERR_END_OF_INDEX,
               model);
    ASSERT_EQ(Find(key), ERR_KEY_NOT_FOUND);
    ExpectStep(engine::TreePrev(index()), Before(model, key),
               ERR_START_OF_INDEX, model);
  }

  void ExpectSameAsModel(const Model& model) {
    ASSERT_TRUE(Sound());
    ASSERT_EQ(KeyCount(), model.size());
    std::vector<Bytes> walked;
    engine::Status status = engine::TreeFirst(index());
    for (; status == 0; status = engine::TreeNext(index())) {
      walked.push_back(CurrentKey());
    }
    ASSERT_EQ(status, model.empty() ? ERR_INDEX_EMPTY : ERR_END_OF_INDEX);
    std::vector<Bytes> expected;
    for (const auto& [key, recno] : model) expected.push_back(key);
    ASSERT_EQ(walked, expected);
    if (model.empty()) return;
    ASSERT_EQ(engine::TreeLast(index()), 0);
    EXPECT_EQ(CurrentKey(), model.rbegin()->first);
    // Equal finds of a few stored keys, with their record numbers.
    for (int i = 0; i < 5; ++i) {
      auto it = model.begin();
      std::advance(it, random_() % model.size());
      ASSERT_EQ(Find(it->first), 0);
      EXPECT_EQ(index().current_recno, it->second);
    }
  }

  // Stores count new keys in the given order, then deletes them all in the
  // given order, with random stores and deletes in between.
  void Run(Sequence sequence, uint32_t count, uint32_t space) {
    Model model{Order{&kind(), table_.data()}};
    std::vector<Bytes> keys;
    for (uint32_t i = 0; i < count; ++i) keys.push_back(NewKey(space));
    const Order order{&kind(), table_.data()};
    if (sequence == Sequence::kAscending) {
      std::stable_sort(keys.begin(), keys.end(), order);
    } else if (sequence == Sequence::kDescending) {
      std::stable_sort(keys.begin(), keys.end(), order);
      std::reverse(keys.begin(), keys.end());
    }
    uint32_t step = 0;
    auto checkpoint = [&] {
      if (++step % 16 == 0)
        ExpectSameAsModel(model);
      else
        ASSERT_TRUE(Sound());
    };
    for (const Bytes& key : keys) {
      ASSERT_NO_FATAL_FAILURE(StoreStep(model, key));
      ASSERT_NO_FATAL_FAILURE(checkpoint());
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel(model));
    for (uint32_t i = 0; i < count; ++i) {
      if (random_() % 2) {
        ASSERT_NO_FATAL_FAILURE(StoreStep(model, NewKey(space)));
      } else {
        ASSERT_NO_FATAL_FAILURE(DeleteStep(model, keys[random_() % count]));
      }
      ASSERT_NO_FATAL_FAILURE(checkpoint());
    }
    for (const Bytes& key : keys) {
      ASSERT_NO_FATAL_FAILURE(DeleteStep(model, key));
      ASSERT_NO_FATAL_FAILURE(checkpoint());
    }
    // Whatever is left goes in random order.
    while (!model.empty()) {
      auto it = model.begin();
      std::advance(it, random_() % model.size());
      ASSERT_NO_FATAL_FAILURE(DeleteStep(model, Bytes(it->first)));
      ASSERT_NO_FATAL_FAILURE(checkpoint());
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel(model));
    EXPECT_EQ(Root(), 0);
  }

  std::array<uint8_t, 256> table_;
  std::mt19937 random_{20240611};
  std::map<Bytes, uint16_t> enumerators_;
};

TEST_P(ModelTest, Ascending) { Run(Sequence::kAscending, 700, 4000); }
TEST_P(ModelTest, Descending) { Run(Sequence::kDescending, 700, 4000); }
TEST_P(ModelTest, Random) { Run(Sequence::kRandom, 900, 1500); }
// A small key space: many refused duplicates in a unique index, long runs
// of equal bodies in a non-unique one.
TEST_P(ModelTest, RandomOverFewBodies) { Run(Sequence::kRandom, 400, 40); }

const Kind kKinds[] = {
    {"UniqueSignedLong", KEY_UNIQUE | KEY_LONG_INT | KEY_SIGNED, 4, false},
    {"UniqueUnsignedLong", KEY_UNIQUE | KEY_LONG_INT, 4, false},
    {"UniqueSignedShort", KEY_UNIQUE | KEY_SHORT_INT | KEY_SIGNED, 2, false},
    {"UniqueUnsignedShort", KEY_UNIQUE | KEY_SHORT_INT, 2, false},
    {"UniqueBinaryCharacter", KEY_UNIQUE | KEY_CHARACTER, 40, false},
    {"UniqueCollatedCharacter", KEY_UNIQUE | KEY_CHARACTER, 40, true},
    {"DuplicateSignedLong", KEY_LONG_INT | KEY_SIGNED, 4, false},
    {"DuplicateUnsignedLong", KEY_LONG_INT, 4, false},
    {"DuplicateSignedShort", KEY_SHORT_INT | KEY_SIGNED, 2, false},
    {"DuplicateUnsignedShort", KEY_SHORT_INT, 2, false},
    {"DuplicateBinaryCharacter", KEY_CHARACTER, 40, false},
    {"DuplicateCollatedCharacter", KEY_CHARACTER, 40, true},
};

INSTANTIATE_TEST_SUITE_P(EveryKind, ModelTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
