// Request 5 (backup of an open file) and request 6 on open files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "platform/dos/dos_seams.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"

namespace {

using testing_support::Call;
using testing_support::EngineTest;
using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

class BackupTest : public EngineTest {
 protected:
  // Creates and opens a data file of one 4-byte field; returns its handle.
  uint16_t OpenDataFile(const char* name) {
    const FieldDescriptor field = testing_support::Field("NUMBER", 'B', 4);
    EXPECT_EQ(testing_support::CreateDataFile(name, &field, 1), 0);
    uint16_t handle = 0;
    EXPECT_EQ(testing_support::OpenDataFile(name, &handle, 0x42), 0);
    return handle;
  }

  void AddRecords(uint16_t handle, int count) {
    uint8_t record[5] = {' ', 0, 0, 0, 0};
    AccessPack add{};
    add.handle = handle;
    add.recbuffer = record;
    for (int i = 0; i < count; ++i) {
      std::memcpy(record + 1, &i, 4);
      ASSERT_EQ(Call(add, OP_ADD_RECORD), 0);
    }
  }

  uint16_t Backup(uint16_t handle, const char* name) {
    BackupPack pack{};
    pack.handle = handle;
    pack.filename = name;
    return Call(pack, OP_BACKUP_FILE);
  }
};

TEST_F(BackupTest, CopiesTheFlushedFileAndLeavesTheSourceOpenAtItsEnd) {
  const uint16_t h = OpenDataFile("SRC.DBF");
  AddRecords(h, 20000);  // 100,000 bytes of records: several 32 KB pieces
  ASSERT_EQ(Backup(h, "COPY.DBF"), 0);
  // The copy is the flushed source, header included.
  EXPECT_EQ(ReadFileBytes("COPY.DBF"), ReadFileBytes("SRC.DBF"));
  EXPECT_EQ(ReadFileBytes("COPY.DBF").size(), 33u + 32 + 1 + 100000);

  StatPack stat{};
  stat.data.handle = h;
  ASSERT_EQ(Call(stat.data, OP_STAT_DATA), 0);
  EXPECT_EQ(+stat.data.dirty, 0);
  EXPECT_EQ(+stat.data.reccount, 20000u);

  FilePack seek{};
  seek.handle = h;
  seek.method = SEEK_FROM_CURRENT;
  ASSERT_EQ(Call(seek, OP_FILE_SEEK), 0);
  EXPECT_EQ(+seek.offset, ReadFileBytes("SRC.DBF").size());
  // Still usable.
  AddRecords(h, 1);
}

TEST_F(BackupTest, OntoAnExistingNameFailsWith80AndTouchesNothing) {
  const uint16_t h = OpenDataFile("SRC.DBF");
  WriteFileBytes("TAKEN", {7, 7, 7});
  EXPECT_EQ(Backup(h, "TAKEN"), ERR_FILE_EXISTS);
  EXPECT_EQ(ReadFileBytes("TAKEN"), (std::vector<uint8_t>{7, 7, 7}));
  HandleInfoPack info{};
  info.handle = h;
  ASSERT_EQ(Call(info, OP_STAT_HANDLE), 0);
  EXPECT_EQ(+info.kind, KIND_DATA_FILE);
}

TEST_F(BackupTest, HandleNotOpenGives222) {
  EXPECT_EQ(Backup(77, "X"), ERR_HANDLE_NOT_OPEN);
  EXPECT_EQ(Backup(300, "X"), ERR_HANDLE_NOT_OPEN);
  EXPECT_FALSE(FileExists("X"));
}

TEST_F(BackupTest, AFailedCopyKeepsItsStatusAndReleasesEverything) {
  const uint16_t h = OpenDataFile("SRC.DBF");
  AddRecords(h, 10000);
  struct Case {
    const char* what;
    dos::seams::Call kind;
    uint16_t status;
  } cases[] = {
      {"read fails", dos::seams::Call::kRead, ERR_READ_FAULT},
      {"write fails", dos::seams::Call::kWrite, ERR_WRITE_FAULT},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "FAIL" + std::to_string(n++);
    // Flush first, so that the failing call is one of the copy's.
    HandlePack flush{};
    flush.handle = h;
    ASSERT_EQ(Call(flush, OP_FLUSH_DATA_HEADER), 0);
    dos::seams::FailNth(c.kind, 2, c.status);
    EXPECT_EQ(Backup(h, name.c_str()), c.status);
    dos::seams::FailNth(c.kind, 0, 0);
    EXPECT_TRUE(
        FileExists(name));  // a new file created before the failure stays
    // The new file was closed and the buffer released: it can be removed and
    // the memory block table is back to what it was.
    FilePack del{};
    del.filename = name.c_str();
    EXPECT_EQ(Call(del, OP_FILE_DELETE), 0);
  }
  MemoryPack memory{};
  EXPECT_EQ(Call(memory, OP_MEMORY), 0);
  ASSERT_EQ(Backup(h, "GOOD"), 0);
}

TEST_F(BackupTest, HandleInfoReportsTheNameTheFileWasOpenedUnder) {
  const uint16_t h = OpenDataFile(".\\NAMED.DBF");
  HandleInfoPack info{};
  info.handle = h;
  ASSERT_EQ(Call(info, OP_STAT_HANDLE), 0);
  EXPECT_EQ(+info.kind, KIND_DATA_FILE);
  ASSERT_NE(+info.filename, nullptr);
  EXPECT_STREQ(+info.filename, ".\\NAMED.DBF");
}

TEST_F(BackupTest, FileCloseDoesNotCloseAHandleTheEngineHolds) {
  const uint16_t h = OpenDataFile("HELD.DBF");
  FilePack close{};
  close.handle = h;
  EXPECT_EQ(Call(close, OP_FILE_CLOSE), ERR_INVALID_HANDLE);
  AddRecords(h, 1);  // still the engine's
}

TEST_F(BackupTest, ExitClosesOpenFilesAndWritesTheirHeaders) {
  const uint16_t h = OpenDataFile("EXIT.DBF");
  AddRecords(h, 3);
  PackHeader exit_pack{};
  ASSERT_EQ(Call(exit_pack, OP_EXIT), 0);
  HandleInfoPack info{};
  info.handle = h;
  ASSERT_EQ(Call(info, OP_STAT_HANDLE), 0);
  EXPECT_EQ(+info.kind, KIND_NO_FILE);
  const std::vector<uint8_t> bytes = ReadFileBytes("EXIT.DBF");
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[4], 3);  // record count on disk
}

}  // namespace
