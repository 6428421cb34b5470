// Keys are built only from bytes inside a record: a data file reloaded (or
// another one opened under the same handle) with shorter records than the
// index was opened against makes the requests that build keys from records
// refuse with 240 instead of reading past the record.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "engine/core/engine_call.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"

namespace {

using testing_support::Call;
using testing_support::EngineTest;

class KeyFitTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const FieldDescriptor field = testing_support::Field("A", 'C', 200);
    ASSERT_EQ(testing_support::CreateDataFile("WIDE.DBF", &field, 1), 0);
    ASSERT_EQ(testing_support::OpenDataFile("WIDE.DBF", &data_, 0x42), 0);
    ASSERT_EQ(
        testing_support::CreateIndexFile("WIDE.IX", "SUBSTR(A,150,40)", data_,
                                         KEY_UNIQUE | KEY_CHARACTER),
        0);
    ASSERT_EQ(testing_support::OpenIndexFile("WIDE.IX", data_, &index_, 0x42),
              0);

    record_.assign(201, 'r');
    record_[0] = ' ';
    AccessPack insert = Pack();
    ASSERT_EQ(Call(insert, OP_INSERT), 0);
    HandlePack flush{};
    flush.handle = data_;
    ASSERT_EQ(Call(flush, OP_FLUSH_DATA_HEADER), 0);
  }

  AccessPack Pack() {
    AccessPack pack{};
    pack.handle = index_;
    pack.recbuffer = record_.data();
    pack.keybuffer = key_;
    return pack;
  }

  // Another program shortens the records on disk; this one reloads.
  void ShrinkRecordsOnDisk(uint16_t length) {
    std::fstream file("WIDE.DBF",
                      std::ios::in | std::ios::out | std::ios::binary);
    const char bytes[2] = {static_cast<char>(length),
                           static_cast<char>(length >> 8)};
    file.seekp(10);
    file.write(bytes, 2);
    file.close();
    HandlePack reload{};
    reload.handle = data_;
    ASSERT_EQ(Call(reload, OP_READ_DATA_HEADER), 0);
  }

  uint16_t data_ = 0;
  uint16_t index_ = 0;
  std::vector<uint8_t> record_;
  uint8_t key_[64] = {};
};

TEST_F(KeyFitTest, RequestsThatBuildKeysFromRecordsRefuseShorterRecords) {
  ShrinkRecordsOnDisk(2);
  AccessPack insert = Pack();
  EXPECT_EQ(Call(insert, OP_INSERT), 1);
  EXPECT_EQ(+insert.stat, ERR_KEY_EXPRESSION);

  AccessPack existing = Pack();
  existing.recno = 0u - 1u;  // index record 1 again, appending nothing
  EXPECT_EQ(Call(existing, OP_INSERT), 1);
  EXPECT_EQ(+existing.stat, ERR_KEY_EXPRESSION);

  AccessPack update = Pack();
  update.recno = 1;
  EXPECT_EQ(Call(update, OP_UPDATE), 1);
  EXPECT_EQ(+update.stat, ERR_KEY_EXPRESSION);

  AccessPack reindex = Pack();
  EXPECT_EQ(Call(reindex, OP_REINDEX), 1);
  EXPECT_EQ(+reindex.stat, ERR_KEY_EXPRESSION);
}

TEST_F(KeyFitTest, RecordsStillLongEnoughKeepWorking) {
  ShrinkRecordsOnDisk(190);  // offset 149 + 40 bytes still fits
  AccessPack reindex = Pack();
  EXPECT_EQ(Call(reindex, OP_REINDEX), 0);
  AccessPack first = Pack();
  EXPECT_EQ(Call(first, OP_FIRST_KEY), 0);
  EXPECT_EQ(+first.recno, 1u);
}

// The indexes of one insert chain may belong to different data files: each
// key must fit its own data file's records, not the first pack's.
class MixedChainTest : public EngineTest {};

TEST_F(MixedChainTest,
       AnInsertChainOverTwoDataFilesChecksEachKeyAgainstItsOwn) {
  using testing_support::CreateDataFile;
  using testing_support::CreateIndexFile;
  using testing_support::Field;
  using testing_support::OpenDataFile;
  using testing_support::OpenIndexFile;
  uint16_t narrow = 0, wide = 0, first = 0, second = 0;
  ASSERT_EQ(
      CreateDataFile("N.DBF", {Field("NUM", 'B', 4), Field("X", 'C', 11)}), 0);
  ASSERT_EQ(
      CreateDataFile("W.DBF", {Field("NUM", 'B', 4), Field("NAME", 'C', 60)}),
      0);
  ASSERT_EQ(OpenDataFile("N.DBF", &narrow), 0);
  ASSERT_EQ(OpenDataFile("W.DBF", &wide), 0);
  ASSERT_EQ(CreateIndexFile("N.IX", "NUM", narrow, 0x8021), 0);
  ASSERT_EQ(CreateIndexFile("W.IX", "NAME", wide, KEY_CHARACTER), 0);
  ASSERT_EQ(OpenIndexFile("N.IX", narrow, &first), 0);
  ASSERT_EQ(OpenIndexFile("W.IX", wide, &second), 0);
  std::vector<uint8_t> record(65, 'n');
  record[0] = ' ';
  uint8_t key1[64] = {}, key2[64] = {};
  AccessPack p2{};
  p2.handle = second;
  p2.recbuffer = record.data();
  p2.keybuffer = key2;
  AccessPack p1{};
  p1.handle = first;
  p1.recbuffer = record.data();
  p1.keybuffer = key1;
  p1.nextpack = &p2;
  EXPECT_EQ(Call(p1, OP_INSERT), 0);
  EXPECT_EQ(+p2.stat, 0);
  EXPECT_EQ(+p2.recno, 1u);  // the first pack's data file's number
  EXPECT_EQ(testing_support::IndexReport(second).keycount, 1u);
}

}  // namespace
