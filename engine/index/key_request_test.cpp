// The build-key request: the key of a given record, and its statuses in the
// order they are tested.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/index/index_state.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"

namespace engine {
namespace {

using testing_support::Call;
using testing_support::Field;

// These tests drive the build-key request through the engine's call interface and check the key
// bytes, the statuses and what stays untouched. The fixture opens one data file and a two-part
// character index on it, and Build fills a fresh pack from its arguments for each call. The tests
// then compare the caller's buffer and the index's shared state with planted values.
class BuildKeyRequestTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const FieldDescriptor fields[] = {
        Field("CODE", 'B', 4), Field("NAME", 'C', 6), Field("AMOUNT", 'N', 6)};
    ASSERT_EQ(testing_support::CreateDataFile("DATA.DBF", fields, 3), 0);
    ASSERT_EQ(testing_support::OpenDataFile("DATA.DBF", &data_), 0);

    // Not unique, so a key is 6 bytes of NAME, 6 of AMOUNT and a 2-byte enumerator: 14 in all.
    ASSERT_EQ(testing_support::CreateIndexFile("A.IX1", "UPPER(NAME) + AMOUNT",
                                               data_, KEY_CHARACTER),
              0);
    ASSERT_EQ(testing_support::OpenIndexFile("A.IX1", data_, &index_), 0);
  }

  uint16_t Build(uint16_t handle, void* record, void* key) {
    AccessPack p{};
    p.handle = handle;
    p.recbuffer = record;
    p.keybuffer = key;
    uint16_t result = Call(p, OP_BUILD_KEY);
    // This request returns the status itself and leaves the same value in the pack, 0 on success.
    EXPECT_EQ(p.stat, result);
    return result;
  }

  uint16_t data_ = 0;
  uint16_t index_ = 0;
};

// The record literal is split after \x04 because a hex escape would otherwise take the following
// a, b and c as further digits.
TEST_F(BuildKeyRequestTest, BuildsTheKeyOfTheGivenRecord) {
  // The record need not be in the file: only its bytes count.
  uint8_t record[] =
      " \x01\x02\x03\x04"
      "abc1Z   -42 ";
  std::array<uint8_t, 64> key;
  key.fill(0xEE);
  IndexState* state = nullptr;
  ASSERT_EQ(LookupIndex(index_, &state), kOk);
  // Arbitrary position values, planted so that a request that moved the index would show below.
  state->current_node = 4;
  state->current_recno = 17;
  ASSERT_EQ(Build(index_, record, key.data()), 0);
  const uint8_t expected[] = {'A', 'B', 'C', '1', 'Z', ' ', ' ',
                              ' ', '-', '4', '2', ' ', 0,   0};
  EXPECT_EQ(std::memcmp(key.data(), expected, sizeof expected), 0);
  EXPECT_EQ(key[sizeof expected], 0xEE);
  EXPECT_EQ(state->current_node, 4);
  EXPECT_EQ(state->current_recno, 17u);
}

TEST_F(BuildKeyRequestTest, StatusesInTheOrderTested) {
  uint8_t record[17] = {};
  uint8_t key[64];
  // Each row mends only the fault reported by the one before, so the early rows prove which test
  // comes first.
  struct Case {
    const char* what;
    uint16_t handle;
    void* record;
    void* key;
    uint16_t status;
  } cases[] = {
      {"no key buffer, bad handle", 250, nullptr, nullptr, ERR_NO_KEY_BUFFER},
      {"no record buffer, bad handle", 250, nullptr, key, ERR_NO_RECORD_BUFFER},
      {"handle not open", 250, record, key, ERR_HANDLE_NOT_OPEN},
      {"handle beyond the table", 4000, record, key, ERR_HANDLE_NOT_OPEN},
      {"data file", data_, record, key, ERR_WRONG_FILE_KIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Build(c.handle, c.record, c.key), c.status);
  }
  // The kind must be put back before the last call, which shows that nothing else stood in the
  // way.
  OpenFile(index_)->kind = kKindIndexUnchanged;
  EXPECT_EQ(Build(index_, record, key), ERR_WRONG_FILE_KIND);
  OpenFile(index_)->kind = kKindIndex;
  EXPECT_EQ(Build(index_, record, key), 0);
}

}  // namespace
}  // namespace engine
