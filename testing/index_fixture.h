// index_fixture.h - a small fixture for tests that need a data file
// with indexes over it: creating both through the engine's own requests,
// records of a fixed layout, and walks that read a whole index back.
//
// The data file has three fields: NUM ('B', 4 bytes, a signed 32-bit
// number), NAME ('C', 62 bytes) and CODE ('C', 3 bytes), so a record is 70
// bytes: tag, NUM at 1, NAME at 5, CODE at 67. Key expressions over NUM and
// SUBSTR(NAME,1,n) give keys of every length from 1 to 64.
#ifndef TESTING_INDEX_FIXTURE_H
#define TESTING_INDEX_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/index/index_check.h"
#include "engine/index/index_state.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"

namespace index_test {

using testing_support::Call;

inline constexpr uint32_t kRecordLength = 70;
inline constexpr uint32_t kNumOffset = 1;
inline constexpr uint32_t kNameOffset = 5;
inline constexpr uint32_t kNameWidth = 62;
inline constexpr uint32_t kCodeOffset = 67;
inline constexpr uint16_t kSignedLong = KEY_UNIQUE | KEY_LONG_INT | KEY_SIGNED;

using Record = std::vector<uint8_t>;

// One entry of an index as a walk sees it.
struct Entry {
  std::vector<uint8_t> key;
  uint32_t recno;
  bool operator==(const Entry&) const = default;
};

inline Record MakeRecord(int32_t num, const std::string& name,
                         const std::string& code = "AAA") {
  Record r(kRecordLength, ' ');
  std::memcpy(r.data() + kNumOffset, &num, 4);
  std::memcpy(r.data() + kNameOffset, name.data(),
              std::min<size_t>(name.size(), kNameWidth));
  std::memcpy(r.data() + kCodeOffset, code.data(),
              std::min<size_t>(code.size(), 3));
  return r;
}

inline std::vector<uint8_t> LongKey(int32_t num) {
  std::vector<uint8_t> k(4);
  std::memcpy(k.data(), &num, 4);
  return k;
}

class IndexFilesTest : public testing_support::EngineTest {
 protected:
  // Creates and opens the data file; returns its handle.
  uint16_t OpenNewData(const char* name = "TEST.DBF") {
    using testing_support::Field;
    const FieldDescriptor fields[3] = {Field("NUM", 'B', 4),
                                       Field("NAME", 'C', kNameWidth),
                                       Field("CODE", 'C', 3)};
    EXPECT_EQ(testing_support::CreateDataFile(name, fields, 3, 3), 0);
    uint16_t handle = 0;
    EXPECT_EQ(testing_support::OpenDataFile(name, &handle), 0);
    return handle;
  }

  // Creates and opens an index over data; returns its handle.
  uint16_t OpenNewIndex(uint16_t data, const char* name, const char* expression,
                        uint16_t flags) {
    EXPECT_EQ(testing_support::CreateIndexFile(name, expression, data, flags),
              0)
        << name << " " << expression;
    return OpenIndex(data, name);
  }

  uint16_t OpenIndex(uint16_t data, const char* name) {
    uint16_t handle = 0;
    EXPECT_EQ(testing_support::OpenIndexFile(name, data, &handle), 0) << name;
    return handle;
  }

  void Close(uint16_t handle, uint16_t func) {
    HandlePack close{};
    close.handle = handle;
    EXPECT_EQ(Call(close, func), 0);
  }

  // Appends with request 32; returns the record number.
  uint32_t Append(uint16_t data, Record record) {
    AccessPack p{};
    p.handle = data;
    p.recbuffer = record.data();
    EXPECT_EQ(Call(p, OP_ADD_RECORD), 0);
    return p.recno;
  }

  Record ReadRec(uint16_t data, uint32_t recno) {
    Record r(kRecordLength);
    AccessPack p{};
    p.handle = data;
    p.recno = recno;
    p.recbuffer = r.data();
    EXPECT_EQ(Call(p, OP_GET_RECORD), 0) << recno;
    return r;
  }

  // Every record of the data file, in order.
  std::vector<Record> AllRecords(uint16_t data) {
    std::vector<Record> all;
    const uint32_t n = RecordCount(data);
    for (uint32_t i = 1; i <= n; ++i) all.push_back(ReadRec(data, i));
    return all;
  }

  // Stores a record's key with requests 47 and 45.
  uint16_t StoreKeyOf(uint16_t index, Record record, uint32_t recno) {
    uint8_t key[64] = {};
    AccessPack p{};
    p.handle = index;
    p.recbuffer = record.data();
    p.keybuffer = key;
    EXPECT_EQ(Call(p, OP_BUILD_KEY), 0);
    p.recno = recno;
    return Call(p, OP_STORE_KEY);
  }

  uint16_t StoreKey(uint16_t index, std::vector<uint8_t> key, uint32_t recno) {
    key.resize(64);
    AccessPack p{};
    p.handle = index;
    p.keybuffer = key.data();
    p.recno = recno;
    return Call(p, OP_STORE_KEY);
  }

  uint16_t DeleteKey(uint16_t index, std::vector<uint8_t> key) {
    key.resize(64);
    AccessPack p{};
    p.handle = index;
    p.keybuffer = key.data();
    return Call(p, OP_DELETE_KEY);
  }

  // The whole index in key order (requests 40 and 42).
  std::vector<Entry> Walk(uint16_t index) {
    std::vector<Entry> entries;
    const uint32_t L = KeyLength(index);
    uint8_t key[64] = {};
    AccessPack p{};
    p.handle = index;
    p.keybuffer = key;
    uint16_t status = Call(p, OP_FIRST_KEY);
    while (status == 0) {
      entries.push_back({std::vector<uint8_t>(key, key + L), p.recno});
      status = Call(p, OP_NEXT_KEY);
    }
    EXPECT_TRUE(status == ERR_END_OF_INDEX || status == ERR_INDEX_EMPTY)
        << status;
    return entries;
  }

  // Runs the index checker over the open index: every invariant of the
  // file format, and the key count against the entries reached.
  void ExpectSound(uint16_t index) {
    engine::IndexState* state = nullptr;
    ASSERT_EQ(engine::LookupIndex(index, &state), 0);
    engine::IndexCheckReport report{};
    EXPECT_EQ(engine::CheckIndex(*state, &report), 0)
        << "block " << report.block << ": " << report.fault;
  }

  StatIndexPack IndexStat(uint16_t index) {
    return testing_support::IndexReport(index);
  }
  uint32_t KeyCount(uint16_t index) { return IndexStat(index).keycount; }
  uint32_t KeyLength(uint16_t index) { return IndexStat(index).keylength; }

  uint32_t RecordCount(uint16_t data) {
    return testing_support::DataReport(data).reccount;
  }

  // Request 67 over a chain of the given index handles; returns the result
  // and, in stats, each pack's stat.
  uint16_t Reindex(const std::vector<uint16_t>& handles,
                   std::vector<uint16_t>* stats = nullptr) {
    std::vector<AccessPack> packs(handles.size());
    for (size_t i = 0; i < handles.size(); ++i) {
      packs[i].handle = handles[i];
      packs[i].stat = 0xEEEE;
      packs[i].nextpack = i + 1 < handles.size() ? &packs[i + 1] : nullptr;
    }
    const uint16_t result = Call(packs[0], OP_REINDEX);
    if (stats != nullptr) {
      stats->clear();
      for (const AccessPack& p : packs) stats->push_back(p.stat);
    }
    return result;
  }
};

}  // namespace index_test

#endif  // TESTING_INDEX_FIXTURE_H
