// laidb's pack and reindex leave the files exactly as the engine's requests
// 36 and 67 made on copies of the same files do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/engine_files.h"
#include "testing/engine_fixture.h"

namespace {

using namespace testing_support;

class LaidbRequestsTest : public EngineTest {
 protected:
  // A data file of 300 records with every third deleted, and two indexes
  // (unique on the number, duplicates on the name) built as the records
  // went in; the engine is left stopped so the tool may open the files.
  void MakeFiles(const std::string& stem) {
    const std::vector<FieldDescriptor> fields = {Field("NUMBER", 'N', 6),
                                                 Field("NAME", 'C', 12)};
    ASSERT_EQ(CreateDataFile((stem + ".dbf").c_str(), fields), 0);
    uint16_t data = 0, by_number = 0, by_name = 0;
    ASSERT_EQ(OpenDataFile((stem + ".dbf").c_str(), &data), 0);
    ASSERT_EQ(CreateIndexFile((stem + "1.ix").c_str(), "NUMBER", data,
                              KEY_UNIQUE | KEY_CHARACTER),
              0);
    ASSERT_EQ(CreateIndexFile((stem + "2.ix").c_str(), "UPPER(NAME)", data,
                              KEY_CHARACTER),
              0);
    ASSERT_EQ(OpenIndexFile((stem + "1.ix").c_str(), data, &by_number), 0);
    ASSERT_EQ(OpenIndexFile((stem + "2.ix").c_str(), data, &by_name), 0);
    char record[32];
    uint8_t key1[64], key2[64];
    AccessPack second{};
    second.handle = by_name;
    second.recbuffer = record;
    second.keybuffer = key2;
    AccessPack first{};
    first.handle = by_number;
    first.recbuffer = record;
    first.keybuffer = key1;
    first.nextpack = &second;
    for (int i = 1; i <= 300; ++i) {
      std::snprintf(record, sizeof record, " %6d%-12s", (i * 7919) % 1000000,
                    i % 5 == 0 ? "same" : ("name" + std::to_string(i)).c_str());
      ASSERT_EQ(Call(first, OP_INSERT), 0) << i;
    }
    AccessPack remove{};
    remove.handle = data;
    for (uint32_t n = 3; n <= 300; n += 3) {
      remove.recno = n;
      ASSERT_EQ(Call(remove, OP_DELETE_RECORD), 0) << n;
    }
    StopEngine();
  }

  void CopyFiles(const std::string& from, const std::string& to) {
    for (const char* end : {".dbf", "1.ix", "2.ix"})
      WriteFileBytes(to + end, ReadFileBytes(from + end));
  }

  int RunTool(const std::string& arguments) {
    return std::system(
        (std::string(LAIDB_PATH) + " " + arguments + " >/dev/null 2>&1")
            .c_str());
  }

  // Opens the copy of stem, runs one request on a chain over its indexes
  // (or on the data file for request 36), closes everything.
  void Requests(const std::string& stem, bool pack) {
    RestartEngine();
    uint16_t data = 0, ix1 = 0, ix2 = 0;
    ASSERT_EQ(OpenDataFile((stem + ".dbf").c_str(), &data), 0);
    ASSERT_EQ(OpenIndexFile((stem + "1.ix").c_str(), data, &ix1), 0);
    ASSERT_EQ(OpenIndexFile((stem + "2.ix").c_str(), data, &ix2), 0);
    if (pack) {
      ASSERT_EQ(OnHandle(OP_PACK_RECORDS, data), 0);
    }
    uint8_t record[20], key[64];
    AccessPack second{};
    second.handle = ix2;
    second.recbuffer = record;
    second.keybuffer = key;
    AccessPack first = second;
    first.handle = ix1;
    first.nextpack = &second;
    ASSERT_EQ(Call(first, OP_REINDEX), 0);
    StopEngine();
  }

  void ExpectSameFiles(const std::string& a, const std::string& b) {
    for (const char* end : {".dbf", "1.ix", "2.ix"}) {
      const std::vector<uint8_t> left = ReadFileBytes(a + end);
      const std::vector<uint8_t> right = ReadFileBytes(b + end);
      ASSERT_FALSE(left.empty()) << a + end;
      EXPECT_TRUE(left == right) << a + end << " and " << b + end << " differ";
    }
  }
};

TEST_F(LaidbRequestsTest, PackWithIndexesIsRequests36And67) {
  MakeFiles("made");
  CopyFiles("made", "tool");
  CopyFiles("made", "req");
  ASSERT_EQ(RunTool("pack tool.dbf tool1.ix tool2.ix"), 0);
  Requests("req", true);
  ExpectSameFiles("tool", "req");
  // The tool's own check finds the packed files sound.
  EXPECT_EQ(RunTool("check tool.dbf tool1.ix tool2.ix"), 0);
  EXPECT_NE(ReadFileBytes("tool.dbf"), ReadFileBytes("made.dbf"));
}

TEST_F(LaidbRequestsTest, ReindexIsRequest67) {
  MakeFiles("made");
  CopyFiles("made", "tool");
  CopyFiles("made", "req");
  ASSERT_EQ(RunTool("reindex tool.dbf tool1.ix tool2.ix"), 0);
  Requests("req", false);
  ExpectSameFiles("tool", "req");
  EXPECT_NE(ReadFileBytes("tool2.ix"), ReadFileBytes("made2.ix"));
}

}  // namespace
