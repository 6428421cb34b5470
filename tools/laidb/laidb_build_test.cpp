// laidb's own index build (when the engine's rebuild refuses for its memory
// budget) gives what the rebuild gives; pack decides before it touches the
// data file; index makes every key kind. The commands run in this process
// over the engine of this tree, whose memory the seams can lower.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_seams.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"
#include "tools/laidb/commands.h"
#include "tools/laidb/index_build.h"

namespace {

using namespace testing_support;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kAlone = OPEN_READ_WRITE | SHARE_DENY_ALL;

class LaidbBuildTest : public EngineTest {
 protected:
  // count records of NAME C 30, NUM N 6, BIN B 4: names repeat every
  // `repeat` records (0: never), in mixed case; every 7th is deleted.
  void MakeData(const char* name, uint32_t count, uint32_t repeat) {
    const std::vector<FieldDescriptor> fields = {
        Field("NAME", 'C', 30), Field("NUM", 'N', 6), Field("BIN", 'B', 4)};
    ASSERT_EQ(CreateDataFile(name, fields, 3), 0);
    uint16_t data = 0;
    ASSERT_EQ(OpenDataFile(name, &data), 0);
    for (uint32_t i = 1; i <= count; ++i) {
      const uint32_t n = repeat ? i % repeat : (i * 7919u) % 1000003u;
      char text[64];
      std::snprintf(text, sizeof text, " %s%-26u%6d", i % 2 ? "name" : "NAME",
                    n, static_cast<int>(n % 2001) - 1000);
      Bytes record(text, text + 37);
      const int32_t bin = static_cast<int32_t>(n * 2654435761u);
      record.insert(record.end(), reinterpret_cast<const uint8_t*>(&bin),
                    reinterpret_cast<const uint8_t*>(&bin) + 4);
      AccessPack add{};
      add.handle = data;
      add.recbuffer = record.data();
      ASSERT_EQ(Call(add, OP_ADD_RECORD), 0);
      if (i % 7 == 0) {
        AccessPack remove{};
        remove.handle = data;
        remove.recno = i;
        ASSERT_EQ(Call(remove, OP_DELETE_RECORD), 0);
      }
    }
    ASSERT_EQ(OnHandle(OP_CLOSE_DATA, data), 0);
  }

  // Runs a command as laidb's main does, in a session of its own.
  static int Run(int (*command)(const laidb::Args&), laidb::Args args) {
    testing::internal::CaptureStdout();
    int code;
    {
      laidb::Session session;
      code = session.started() ? command(args) : 99;
    }
    testing::internal::GetCapturedStdout();
    StopEngine();
    return code;
  }

  // Every key of an index in order, each with its record number.
  static std::vector<std::pair<Bytes, uint32_t>> Keys(const char* data_name,
                                                      const char* index_name) {
    RestartEngine();
    std::vector<std::pair<Bytes, uint32_t>> keys;
    uint16_t data = 0, index = 0;
    EXPECT_EQ(OpenDataFile(data_name, &data), 0);
    EXPECT_EQ(OpenIndexFile(index_name, data, &index), 0);
    const uint16_t length = IndexReport(index).keylength;
    uint8_t key[64];
    AccessPack walk{};
    walk.handle = index;
    walk.keybuffer = key;
    for (uint16_t func = OP_FIRST_KEY; Call(walk, func) == 0;
         func = OP_NEXT_KEY) {
      const uint32_t recno = walk.recno;  // a packed field: copied out
      keys.push_back({Bytes(key, key + length), recno});
    }
    StopEngine();
    return keys;
  }

  static void Copy(const std::string& from, const std::string& to) {
    WriteFileBytes(to, ReadFileBytes(from));
  }
};

struct KeyCase {
  const char* expression;
  uint16_t flags;
  bool collated;
};

// The engine's rebuild and laidb's own build (the rebuild refused by a
// memory budget below its least) make the same index: byte for byte when
// the keys are unique, the same keys in the same order when they are not.
TEST_F(LaidbBuildTest, OwnBuildGivesWhatTheRebuildGives) {
  const KeyCase cases[] = {
      {"NAME", KEY_CHARACTER | KEY_UNIQUE, false},
      {"UPPER(NAME)", KEY_CHARACTER, false},
      {"NAME", KEY_CHARACTER, true},
      {"NUM", KEY_SHORT_INT | KEY_SIGNED, false},
      {"BIN", KEY_LONG_INT | KEY_UNIQUE, false},
      {"BIN", KEY_LONG_INT | KEY_SIGNED | KEY_UNIQUE, false},
      {"SUBSTR(NAME,5,3)+NUM", KEY_CHARACTER, false},
  };
  MakeData("D.DBF", 3000, 0);
  Copy("D.DBF", "R.DBF");
  int n = 0;
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string own = "OWN" + std::to_string(++n) + ".IX";
    const std::string req = "REQ" + std::to_string(n) + ".IX";
    RestartEngine();
    uint16_t data = 0;
    ASSERT_EQ(OpenDataFile("D.DBF", &data), 0);
    const uint8_t* table = c.collated ? CaseFoldingTable().data() : nullptr;
    const auto folding = CaseFoldingTable();
    ASSERT_EQ(CreateIndexFile(own.c_str(), c.expression, data, c.flags,
                              c.collated ? 437 : 0, c.collated ? 1 : 0,
                              table ? folding.data() : nullptr),
              0);
    StopEngine();
    Copy(own, req);
    dos::seams::SetLargestFree(16384);
    ASSERT_EQ(Run(laidb::Reindex, {"D.DBF", own}), 0);
    dos::seams::Reset();
    RestartEngine();
    uint16_t index = 0;
    ASSERT_EQ(OpenDataFile("R.DBF", &data), 0);
    ASSERT_EQ(OpenIndexFile(req.c_str(), data, &index), 0);
    uint8_t record[64], key[64];
    AccessPack rebuild{};
    rebuild.handle = index;
    rebuild.recbuffer = record;
    rebuild.keybuffer = key;
    ASSERT_EQ(Call(rebuild, OP_REINDEX), 0);
    StopEngine();
    const auto own_keys = Keys("D.DBF", own.c_str());
    const auto req_keys = Keys("R.DBF", req.c_str());
    ASSERT_EQ(own_keys.size(), 3000u);
    ASSERT_EQ(own_keys.size(), req_keys.size());
    for (size_t i = 0; i < own_keys.size(); ++i)
      ASSERT_EQ(own_keys[i].first, req_keys[i].first) << "key " << i;
    if (c.flags & KEY_UNIQUE)
      EXPECT_TRUE(ReadFileBytes(own) == ReadFileBytes(req)) << own;
    else
      EXPECT_EQ(ReadFileBytes(own).size(), ReadFileBytes(req).size());
    EXPECT_EQ(Run(laidb::Check, {own}), 0);
  }
}

TEST_F(LaidbBuildTest, TheBlocksOfARebuiltTree) {
  // 56 keys to a node: 57 keys make two leaves and a root.
  EXPECT_EQ(laidb::BlocksOfRebuiltTree(0, 56), 1u);
  EXPECT_EQ(laidb::BlocksOfRebuiltTree(56, 56), 2u);
  EXPECT_EQ(laidb::BlocksOfRebuiltTree(57, 56), 4u);
  // 1,000,000 keys of 30 bytes (14 to a node) do not fit 65,535 blocks.
  EXPECT_GT(laidb::BlocksOfRebuiltTree(1000000, 14), laidb::kMostIndexBlocks);
  EXPECT_LE(laidb::BlocksOfRebuiltTree(840000, 14), laidb::kMostIndexBlocks);
}

// A pack whose index cannot take the packed records changes nothing and
// says why: here a unique index over live records with equal keys.
TEST_F(LaidbBuildTest, PackDecidesBeforeItTouchesTheDataFile) {
  MakeData("D.DBF", 400, 50);  // names repeat: 8 records to a name
  RestartEngine();
  uint16_t data = 0;
  ASSERT_EQ(OpenDataFile("D.DBF", &data), 0);
  ASSERT_EQ(CreateIndexFile("BIN.IX", "BIN", data, KEY_LONG_INT), 0);
  ASSERT_EQ(
      CreateIndexFile("NAME.IX", "NAME", data, KEY_CHARACTER | KEY_UNIQUE), 0);
  StopEngine();
  for (bool budget : {false, true}) {
    SCOPED_TRACE(budget ? "laidb's own build" : "the engine's rebuild");
    const Bytes data_before = ReadFileBytes("D.DBF");
    const Bytes bin_before = ReadFileBytes("BIN.IX");
    const Bytes name_before = ReadFileBytes("NAME.IX");
    if (budget) dos::seams::SetLargestFree(16384);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(laidb::Pack, {"D.DBF", "BIN.IX", "NAME.IX"}), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    dos::seams::Reset();
    EXPECT_NE(said.find("NAME.IX: cannot be rebuilt"), std::string::npos)
        << said;
    EXPECT_TRUE(ReadFileBytes("D.DBF") == data_before);
    EXPECT_TRUE(ReadFileBytes("BIN.IX") == bin_before);
    EXPECT_TRUE(ReadFileBytes("NAME.IX") == name_before);
    for (const auto& entry : std::filesystem::directory_iterator("."))
      EXPECT_EQ(entry.path().filename().string().find(".laidb-"),
                std::string::npos)
          << entry.path();
  }
}

// More equal keys than a non-unique index can number are refused for what
// they are, by the engine's rebuild and by laidb's own build alike.
TEST_F(LaidbBuildTest, EqualKeysBeyondTheirNumberingAreRefusedAndSaySo) {
  MakeData("E.DBF", 65538, 1);  // one name, in two cases
  StopEngine();
  for (bool budget : {false, true}) {
    SCOPED_TRACE(budget ? "laidb's own build" : "the engine's rebuild");
    if (budget) dos::seams::SetLargestFree(16384);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(laidb::MakeIndex, {"E.DBF", "E.IX", "--key", "UPPER(NAME)"}),
              1);
    const std::string said = testing::internal::GetCapturedStderr();
    dos::seams::Reset();
    EXPECT_NE(said.find("E.IX: cannot be rebuilt: more than 65,536 records "
                        "give the same key"),
              std::string::npos)
        << said;
    EXPECT_FALSE(FileExists("E.IX"));
  }
}

// An index beyond the file's 65,535 blocks is refused with both limits
// said, before anything is written.
TEST_F(LaidbBuildTest, AnIndexBeyondTheFileLimitIsRefusedAndSaysSo) {
  // 60,000 records of a 62-byte key: 7 keys to a node, 6 as a rebuild
  // fills them: 10,000 leaves fit; a file of 400,000 would not.
  const std::vector<FieldDescriptor> fields = {Field("K", 'C', 62)};
  ASSERT_EQ(CreateDataFile("BIG.DBF", fields), 0);
  StopEngine();
  Bytes file = ReadFileBytes("BIG.DBF");
  const uint32_t count = 400000;
  file.pop_back();  // the end marker
  file[4] = count & 0xFF, file[5] = (count >> 8) & 0xFF, file[6] = count >> 16;
  Bytes record(63, ' ');
  file.reserve(file.size() + size_t{count} * 63 + 1);
  for (uint32_t i = 0; i < count; ++i) {
    std::snprintf(reinterpret_cast<char*>(record.data()) + 1, 62, "%061u", i);
    record[62] = ' ';
    file.insert(file.end(), record.begin(), record.end());
  }
  file.push_back(0x1A);
  WriteFileBytes("BIG.DBF", file);
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      Run(laidb::MakeIndex, {"BIG.DBF", "BIG.IX", "--key", "K", "--unique"}),
      1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("BIG.IX: cannot be rebuilt: 400,000 keys of 62 bytes "
                      "need 66,671 blocks, and an index file holds at most "
                      "65,535"),
            std::string::npos)
      << said;
  EXPECT_FALSE(FileExists("BIG.IX"));
  EXPECT_FALSE(FileExists("BIG.IX.laidb-new"));
  EXPECT_FALSE(FileExists("BIG.DBF.laidb-plan"));
}

}  // namespace
