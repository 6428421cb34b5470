// Requests 40 to 46 and 48 through EngineCall, on indexes created and
// opened by the engine's own requests over a data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/index/index_check.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"

namespace {

using testing_support::Call;
using testing_support::Field;
using Bytes = std::vector<uint8_t>;

// Each test makes its own index over the data file that SetUp created, then sends packs through
// Key, which carries the record number in and out and checks that the pack's stat equals the
// returned result. Changed reads the header's changed flag from the index report. The order of
// calls inside a test matters, because a step to the next or previous key starts from the entry
// that the call before it left current.
const FieldDescriptor kFields[] = {Field("CODENUMBER", 'B', 4),
                                   Field("CODENAME", 'C', 3)};

class TreeRequestTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before any file request, and the data file must be created and
    // open before a test calls MakeIndex, which passes data_ on.
    EngineTest::SetUp();
    ASSERT_EQ(testing_support::CreateDataFile("DATA.DBF", kFields, 2), 0);
    ASSERT_EQ(testing_support::OpenDataFile("DATA.DBF", &data_), 0);
  }
  // Creates and opens an index; 0 and a table pointer give no table.
  uint16_t MakeIndex(const char* name, const char* expression, uint16_t flags,
                     const uint8_t* table = nullptr) {
    // EXPECT is used here and in Open because gtest's ASSERT macros return without a value, which
    // a function returning a handle does not allow.
    EXPECT_EQ(
        testing_support::CreateIndexFile(name, expression, data_, flags,
                                         table ? 437 : 0, table ? 1 : 0, table),
        0);
    return Open(name);
  }
  uint16_t Open(const char* name) {
    uint16_t handle = 0;
    EXPECT_EQ(testing_support::OpenIndexFile(name, data_, &handle), 0);
    return handle;
  }
  // One key request; key is the key buffer (64 bytes).
  uint16_t Key(uint16_t func, uint16_t handle, uint8_t* key,
               uint32_t* recno = nullptr) {
    AccessPack p{};
    p.handle = handle;
    // Without a recno the pack carries 0, which is enough for walks and deletes; a store needs a
    // real number, since 0 is refused with ERR_BAD_RECORD_NUMBER.
    p.recno = recno ? *recno : 0;
    p.keybuffer = key;
    const uint16_t result = Call(p, func);
    EXPECT_EQ(p.stat, result);
    // Copied back after failures too, so a caller can prove that a failed call left the record
    // number alone.
    if (recno) *recno = p.recno;
    return result;
  }
  // Puts the value in the first four bytes in the machine's own byte order and leaves the other 60
  // zero; memcpy avoids alignment trouble.
  static std::array<uint8_t, 64> Long(int32_t v) {
    std::array<uint8_t, 64> k{};
    std::memcpy(k.data(), &v, 4);
    return k;
  }
  static int32_t AsLong(const std::array<uint8_t, 64>& k) {
    int32_t v;
    std::memcpy(&v, k.data(), 4);
    return v;
  }
  uint8_t Changed(uint16_t handle) {
    return testing_support::IndexReport(handle).changed;
  }

  uint16_t data_ = 0;
};

TEST_F(TreeRequestTest, TheKeyBufferIsCheckedFirstThenTheHandle) {
  const uint16_t index = MakeIndex("A.IX", "CODENUMBER", 0x8021);
  const uint16_t codes[] = {OP_FIRST_KEY,  OP_EQUAL_KEY,  OP_NEXT_KEY,
                            OP_PREV_KEY,   OP_LAST_KEY,   OP_STORE_KEY,
                            OP_DELETE_KEY, OP_CURRENT_KEY};
  std::array<uint8_t, 64> key{};
  for (uint16_t code : codes) {
    SCOPED_TRACE(code);
    // Both the buffer and the handle are bad here, so the answer shows which check runs first.
    EXPECT_EQ(Key(code, 250, nullptr), ERR_NO_KEY_BUFFER);
    EXPECT_EQ(Key(code, index, nullptr), ERR_NO_KEY_BUFFER);
    EXPECT_EQ(Key(code, 250, key.data()), ERR_HANDLE_NOT_OPEN);
    EXPECT_EQ(Key(code, 300, key.data()), ERR_HANDLE_NOT_OPEN);
    // data_ is an open handle, but of a data file, so it gets a different status from the two
    // handles that are not open.
    EXPECT_EQ(Key(code, data_, key.data()), ERR_WRONG_FILE_KIND);
  }
  EXPECT_EQ(Changed(index), 0);  // none of them reached the operation
}

TEST_F(TreeRequestTest, AnEmptyIndexAnswers204AndTheCurrentKeyIsZero) {
  const uint16_t index = MakeIndex("A.IX", "CODENUMBER", 0x8021);
  // The 3 and the 99 are there to be overwritten: the zeros expected below can then only come from
  // the call.
  std::array<uint8_t, 64> key = Long(3);
  uint32_t recno = 99;
  EXPECT_EQ(Key(OP_CURRENT_KEY, index, key.data(), &recno), 0);
  EXPECT_EQ(recno, 0u);
  EXPECT_EQ(AsLong(key), 0);
  // OP_STORE_KEY is left out because it needs no existing entry; sent without a recno it would
  // fail on the record number instead.
  for (uint16_t code : {OP_FIRST_KEY, OP_EQUAL_KEY, OP_NEXT_KEY, OP_PREV_KEY,
                        OP_LAST_KEY, OP_DELETE_KEY}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Key(code, index, key.data()), ERR_INDEX_EMPTY);
  }
}

TEST_F(TreeRequestTest, WalksGiveRecordNumbersAndKeysAndFailuresGiveNeither) {
  const uint16_t index = MakeIndex("A.IX", "CODENUMBER", 0x8021);
  // Stored out of order, with each record number 100 above its key, so -10 goes with 90 and 30
  // with 130. The negative key must come first, which a plain comparison of unsigned bytes would
  // not give.
  for (int32_t v : {30, -10, 20, 10}) {
    std::array<uint8_t, 64> key = Long(v);
    uint32_t recno = static_cast<uint32_t>(v + 100);
    ASSERT_EQ(Key(OP_STORE_KEY, index, key.data(), &recno), 0);
  }
  std::array<uint8_t, 64> key{};
  uint32_t recno = 0;
  ASSERT_EQ(Key(OP_FIRST_KEY, index, key.data(), &recno), 0);
  EXPECT_EQ(AsLong(key), -10);
  EXPECT_EQ(recno, 90u);
  ASSERT_EQ(Key(OP_NEXT_KEY, index, key.data(), &recno), 0);
  EXPECT_EQ(AsLong(key), 10);
  EXPECT_EQ(recno, 110u);
  ASSERT_EQ(Key(OP_LAST_KEY, index, key.data(), &recno), 0);
  EXPECT_EQ(AsLong(key), 30);
  ASSERT_EQ(Key(OP_PREV_KEY, index, key.data(), &recno), 0);
  EXPECT_EQ(AsLong(key), 20);
  EXPECT_EQ(recno, 120u);
  // Equal: the record number only.
  key = Long(10);
  ASSERT_EQ(Key(OP_EQUAL_KEY, index, key.data(), &recno), 0);
  EXPECT_EQ(recno, 110u);
  // A failed step writes neither.
  ASSERT_EQ(Key(OP_LAST_KEY, index, key.data(), &recno), 0);
  // Marker values that no stored entry has, so any write by the failing step would show.
  key = Long(777);
  recno = 12345;
  EXPECT_EQ(Key(OP_NEXT_KEY, index, key.data(), &recno), ERR_END_OF_INDEX);
  EXPECT_EQ(recno, 12345u);
  EXPECT_EQ(AsLong(key), 777);
  // The current key is the one loaded last.
  ASSERT_EQ(Key(OP_CURRENT_KEY, index, key.data(), &recno), 0);
  EXPECT_EQ(AsLong(key), 30);
  EXPECT_EQ(recno, 130u);
  // After 203 the record number is 0, the key the one loaded before.
  ASSERT_EQ(Key(OP_FIRST_KEY, index, key.data(), &recno), 0);
  // Unlike the step past the end, which kept record 130 current, the step before the start clears
  // the current record number but keeps the key -10.
  EXPECT_EQ(Key(OP_PREV_KEY, index, key.data(), &recno), ERR_START_OF_INDEX);
  ASSERT_EQ(Key(OP_CURRENT_KEY, index, key.data(), &recno), 0);
  EXPECT_EQ(recno, 0u);
  EXPECT_EQ(AsLong(key), -10);
}

// Equal does not write the key back: a case-folding table finds "ABC" for
// "abc", and the buffer keeps "abc".
TEST_F(TreeRequestTest, EqualLeavesTheSoughtKeyInTheBuffer) {
  const std::array<uint8_t, 256> table = testing_support::CaseFoldingTable();
  const uint16_t index =
      MakeIndex("C.IX", "CODENAME", KEY_UNIQUE | KEY_CHARACTER, table.data());
  std::array<uint8_t, 64> key{'A', 'B', 'C'};
  uint32_t recno = 4;
  ASSERT_EQ(Key(OP_STORE_KEY, index, key.data(), &recno), 0);
  key = {'a', 'b', 'c'};
  // The index is unique and the table treats both spellings as equal, so this counts as a
  // duplicate.
  EXPECT_EQ(Key(OP_STORE_KEY, index, key.data(), &recno), ERR_KEY_EXISTS);
  // Cleared so that the 4 expected below must come from the lookup and not from the earlier store.
  recno = 0;
  ASSERT_EQ(Key(OP_EQUAL_KEY, index, key.data(), &recno), 0);
  EXPECT_EQ(recno, 4u);
  EXPECT_EQ(std::string(key.begin(), key.begin() + 3), "abc");
  ASSERT_EQ(Key(OP_CURRENT_KEY, index, key.data(), &recno), 0);
  EXPECT_EQ(std::string(key.begin(), key.begin() + 3), "ABC");
}

TEST_F(TreeRequestTest, StoreAndDeleteMarkTheHeaderChangedWhateverTheOutcome) {
  const uint16_t index = MakeIndex("A.IX", "CODENUMBER", 0x8021);
  // The rows run in order on one index and build on each other: the first delete needs it empty,
  // the store of 5 under record 1 makes the next one a duplicate, and the delete of 6 needs an
  // entry to be there.
  struct Case {
    uint16_t code;
    int32_t key;
    uint32_t recno;
    uint16_t status;
  } cases[] = {
      {OP_DELETE_KEY, 5, 0, ERR_INDEX_EMPTY},
      {OP_STORE_KEY, 5, 0, ERR_BAD_RECORD_NUMBER},
      {OP_STORE_KEY, 5, 0x1000000, ERR_BAD_RECORD_NUMBER},
      {OP_STORE_KEY, 5, 1, 0},
      {OP_STORE_KEY, 5, 2, ERR_KEY_EXISTS},
      {OP_DELETE_KEY, 6, 0, ERR_KEY_NOT_FOUND},
      {OP_DELETE_KEY, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.key);
    // The flush resets the flag, so the 1 read after the request belongs to that request alone and
    // not to an earlier row.
    HandlePack flush{};
    flush.handle = index;
    ASSERT_EQ(Call(flush, OP_FLUSH_INDEX_HEADER), 0);
    ASSERT_EQ(Changed(index), 0);
    std::array<uint8_t, 64> key = Long(c.key);
    uint32_t recno = c.recno;
    EXPECT_EQ(Key(c.code, index, key.data(), &recno), c.status);
    EXPECT_EQ(Changed(index), 1);
  }
}

// Many keys through the requests, the index closed and opened again: the
// file on disk is sound and holds them all in order.
TEST_F(TreeRequestTest, AnIndexBuiltByRequestsSurvivesCloseAndOpen) {
  uint16_t index = MakeIndex("A.IX", "CODENUMBER", 0x8021);
  std::vector<int32_t> stored;
  for (int32_t i = 0; i < 3000; ++i) {
    // 3001 is prime and does not divide 7919, so the 3000 values are distinct and lie between
    // -1500 and 1500 in scattered order: i = 0, 1, 2 gives -1500, 417, -667.
    const int32_t v = (i * 7919) % 3001 - 1500;
    std::array<uint8_t, 64> key = Long(v);
    // Starts at 1 because record number 0 is refused.
    uint32_t recno = static_cast<uint32_t>(i + 1);
    ASSERT_EQ(Key(OP_STORE_KEY, index, key.data(), &recno), 0);
    stored.push_back(v);
  }
  // Deletes the entries at 0, 3, 6 up to 2997, which is 1000 of them and leaves the 2000 the
  // report must count.
  for (int32_t i = 0; i < 3000; i += 3) {
    std::array<uint8_t, 64> key = Long(stored[i]);
    ASSERT_EQ(Key(OP_DELETE_KEY, index, key.data()), 0);
    // INT32_MIN lies outside the stored range, so it can mark a deleted entry until std::erase
    // drops the marks below.
    stored[i] = INT32_MIN;
  }
  HandlePack close{};
  close.handle = index;
  // The close comes before the check, which reads the file by name and not through the handle.
  ASSERT_EQ(Call(close, OP_CLOSE_INDEX), 0);
  engine::IndexCheckReport report{};
  ASSERT_EQ(engine::CheckIndexFile("A.IX", &report), 0) << report.fault;
  EXPECT_EQ(report.keys, 2000u);
  index = Open("A.IX");
  std::erase(stored, INT32_MIN);
  std::sort(stored.begin(), stored.end());
  std::vector<int32_t> walked;
  std::array<uint8_t, 64> key{};
  // Any nonzero status ends the walk; if it stopped early, the list would be too short and the
  // comparison below would fail.
  for (uint16_t s = Key(OP_FIRST_KEY, index, key.data()); s == 0;
       s = Key(OP_NEXT_KEY, index, key.data())) {
    walked.push_back(AsLong(key));
  }
  EXPECT_EQ(walked, stored);
}

}  // namespace
