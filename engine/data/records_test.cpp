// Requests 31 to 35: records by number, and the record operations.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/data/data_file.h"
#include "platform/dos/dos_seams.h"
#include "testing/data_fixture.h"
#include "testing/engine_fixture.h"

namespace {

using namespace data_test;
using testing_support::EngineTest;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Drives the record requests (get, add, update, delete, undelete) and compares the status they
// return, the count and dirty flag the engine keeps in memory, and the bytes on disk. An add
// writes its record at once but leaves the count and end marker on disk to a later flush or close,
// so memory and file differ in between. Tests that need a damaged or huge file patch its bytes
// directly, then reread the header or reopen the file so the engine takes up the new count. The
// small-record tests start from an empty CODES.DBF; a second fixture uses very long records to
// bring offsets close to 4 GiB.
class RecordsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EXPECT_EQ(CreateData("CODES.DBF", CodeFields()), 0);
    EXPECT_EQ(OpenData("CODES.DBF", &handle_), 0);
  }
  // Bytes of record n in the file on disk.
  Bytes OnDisk(uint32_t n) {
    // Reads the file itself rather than asking the engine, so a test can tell stored bytes from
    // the engine's own view. n starts at 1: record 2 begins at 97 + 16 = 113 and needs a file of
    // at least 129 bytes. A record that is not there in full gives an empty result, which equals
    // no real record.
    const Bytes file = ReadFileBytes("CODES.DBF");
    const size_t at = 97 + (n - 1) * 16;
    if (file.size() < at + 16) return {};
    return Bytes(file.begin() + at, file.begin() + at + 16);
  }
  uint16_t handle_ = 0;
};

TEST_F(RecordsTest, AddNumbersFromOneAndWritesAtOnce) {
  uint32_t recno = 0;
  ASSERT_EQ(Add(handle_, CodeRecord(10), &recno), 0);
  EXPECT_EQ(recno, 1u);
  ASSERT_EQ(Add(handle_, CodeRecord(20), &recno), 0);
  EXPECT_EQ(recno, 2u);
  EXPECT_EQ(OnDisk(2), CodeRecord(20));  // the record is on disk...
  EXPECT_EQ(dbf::RecordCount(ReadFileBytes("CODES.DBF").data()),
            0u);  // ...its count not
  EXPECT_NE(ReadFileBytes("CODES.DBF").back(), 0x1A);
  Bytes record(16);
  // The get succeeds although the count on disk is still 0, because the engine checks the number
  // against its count in memory.
  ASSERT_EQ(Get(handle_, 2, &record), 0);
  EXPECT_EQ(record, CodeRecord(20));
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, handle_), 0);
  const Bytes file = ReadFileBytes("CODES.DBF");
  // Header, two records and the marker make 130 bytes, so any room reserved behind the records
  // must be gone after the flush.
  EXPECT_EQ(file.size(), 97u + 32 + 1);
  EXPECT_EQ(file.back(), 0x1A);
}

TEST_F(RecordsTest, RecordNumbersOutsideTheCountAreRefused) {
  ASSERT_EQ(Add(handle_, CodeRecord(1)), 0);
  ASSERT_EQ(Add(handle_, CodeRecord(2)), 0);
  const Bytes before = ReadFileBytes("CODES.DBF");
  Bytes untouched(16, 0xEE);
  for (uint16_t func : {OP_GET_RECORD, OP_UPDATE_RECORD, OP_DELETE_RECORD,
                        OP_UNDELETE_RECORD}) {
    // With two records, 0 and 3 lie just outside the range on either side; 0xFFFFFFFF catches a
    // check that adds one and wraps to 0.
    for (uint32_t recno : {0u, 3u, 0xFFFFFFFFu}) {
      Bytes buffer = untouched;
      uint32_t number = recno;
      EXPECT_EQ(Access(func, handle_, &number, buffer.data()),
                ERR_BAD_RECORD_NUMBER)
          << func << " " << recno;
      // A refused number must not touch the caller's buffer, not even for a get.
      EXPECT_EQ(buffer, untouched);
    }
  }
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), before);
}

TEST_F(RecordsTest, NullBufferComesBeforeTheHandle) {
  for (uint16_t func : {OP_GET_RECORD, OP_ADD_RECORD, OP_UPDATE_RECORD}) {
    // 250 is not an open handle, yet the missing buffer is still the error reported, which fixes
    // the order of the two checks.
    for (uint16_t handle : {handle_, uint16_t{250}}) {
      uint32_t recno = 1;
      EXPECT_EQ(Access(func, handle, &recno, nullptr), ERR_NO_RECORD_BUFFER)
          << func;
    }
  }
  for (uint16_t func : {OP_DELETE_RECORD, OP_UNDELETE_RECORD}) {
    EXPECT_EQ(Tag(func, 250, 1), ERR_HANDLE_NOT_OPEN);
  }
  Bytes record(16);
  uint32_t recno = 1;
  EXPECT_EQ(Access(OP_GET_RECORD, 250, &recno, record.data()),
            ERR_HANDLE_NOT_OPEN);
}

TEST_F(RecordsTest, DeleteAndUndeleteTouchOnlyTheTag) {
  ASSERT_EQ(Add(handle_, CodeRecord(1)), 0);
  ASSERT_EQ(Add(handle_, CodeRecord(2)), 0);
  // The flush clears the dirty flag, so the later check for 0 shows that the delete did not set
  // it.
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, handle_), 0);
  ASSERT_EQ(Tag(OP_DELETE_RECORD, handle_, 2), 0);
  Bytes record(16);
  ASSERT_EQ(Get(handle_, 2, &record), 0);
  // A deleted record can still be read; its first byte is 0x2A, the asterisk that marks deletion
  // in a DBF file.
  EXPECT_EQ(record, CodeRecord(2, 0x2A));
  EXPECT_EQ(OnDisk(1), CodeRecord(1));
  const StatDataPack s = Stat(handle_);
  EXPECT_EQ(s.reccount, 2u);
  EXPECT_EQ(s.dirty, 0);
  ASSERT_EQ(Tag(OP_UNDELETE_RECORD, handle_, 2), 0);
  EXPECT_EQ(OnDisk(2), CodeRecord(2));
}

TEST_F(RecordsTest, UpdateRewritesTheWholeRecordTagIncluded) {
  ASSERT_EQ(Add(handle_, CodeRecord(1)), 0);
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, handle_), 0);
  // The first byte of the caller's buffer is the tag, so an update can delete a live record
  // without a delete request.
  Bytes record = CodeRecord(77, 0x2A);
  uint32_t recno = 1;
  ASSERT_EQ(Access(OP_UPDATE_RECORD, handle_, &recno, record.data()), 0);
  EXPECT_EQ(OnDisk(1), record);
  EXPECT_EQ(Stat(handle_).dirty, 0);
}

TEST_F(RecordsTest, FailedAddLeavesTheCount) {
  ASSERT_EQ(Add(handle_, CodeRecord(1)), 0);
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, handle_), 0);
  // The next write stores 5 of the 16 bytes. They begin at offset 113, where the flush had put the
  // end marker.
  dos::seams::ShortWriteNth(1, 5);
  uint32_t recno = 0;
  EXPECT_EQ(Add(handle_, CodeRecord(2), &recno), ERR_SHORT_WRITE);
  // The number tried is reported even though the add failed, so callers must go by the status and
  // not by recno.
  EXPECT_EQ(recno, 2u);
  StatDataPack s = Stat(handle_);
  EXPECT_EQ(s.reccount, 1u);
  // The partial write has overwritten the marker, so the header is due for writing although the
  // count is unchanged.
  EXPECT_EQ(s.dirty, 1);
  dos::seams::FailNth(dos::seams::Call::kWrite, 1, ERR_LOCK_VIOLATION);
  EXPECT_EQ(Add(handle_, CodeRecord(2), &recno), ERR_LOCK_VIOLATION);
  ASSERT_EQ(Add(handle_, CodeRecord(3), &recno), 0);
  // The failed adds used up no number: record 2 is written again over the 5 stray bytes.
  EXPECT_EQ(recno, 2u);
  EXPECT_EQ(OnDisk(2), CodeRecord(3));
}

TEST_F(RecordsTest, AFailedWriteIsReported) {
  ASSERT_EQ(Add(handle_, CodeRecord(1)), 0);
  for (uint16_t func :
       {OP_UPDATE_RECORD, OP_DELETE_RECORD, OP_UNDELETE_RECORD}) {
    // Armed anew for each request, since one failure is spent on one write.
    dos::seams::FailNth(dos::seams::Call::kWrite, 1, ERR_WRITE_PROTECTED);
    Bytes record = CodeRecord(5);
    uint32_t recno = 1;
    EXPECT_EQ(Access(func, handle_, &recno, record.data()),
              ERR_WRITE_PROTECTED);
  }
  dos::seams::FailNth(dos::seams::Call::kRead, 1, ERR_READ_FAULT);
  Bytes record(16);
  EXPECT_EQ(Get(handle_, 1, &record), ERR_READ_FAULT);
  EXPECT_EQ(OnDisk(1), CodeRecord(1));
}

TEST_F(RecordsTest, ARecordCutShortByTheEndOfTheFileReadsWhatIsThere) {
  ASSERT_EQ(Add(handle_, CodeRecord(1)), 0);
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, handle_), 0);
  Bytes file = ReadFileBytes("CODES.DBF");
  dbf::Put32(file.data() + 4, 2);
  file.resize(97 + 16 + 6);  // record 2 has 6 bytes
  std::memset(file.data() + 97 + 16, 'Z', 6);
  WriteFileBytes("CODES.DBF", file);
  // The file was changed behind the engine's back; without this reread its count would stay 1 and
  // record 2 would be refused.
  ASSERT_EQ(OnHandle(OP_READ_DATA_HEADER, handle_), 0);
  // The fill value shows which bytes the read left alone. A short read still returns 0, so the
  // status does not tell the caller that the last 10 bytes are old.
  Bytes record(16, 0xEE);
  ASSERT_EQ(Get(handle_, 2, &record), 0);
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 6), Bytes(6, 'Z'));
  EXPECT_EQ(Bytes(record.begin() + 6, record.end()), Bytes(10, 0xEE));
}

TEST_F(RecordsTest, AddStopsBelowTwoToTheTwentyFour) {
  Bytes file = ReadFileBytes("CODES.DBF");
  // This is 2^24 - 2, which leaves room for exactly one more record: 16777215 is accepted and
  // 16777216 refused.
  dbf::Put32(file.data() + 4, 16777214);
  WriteFileBytes("CODES.DBF", file);
  // The file holds the records its count names (a file with a hole).
  std::filesystem::resize_file("CODES.DBF", 97 + 16777214ull * 16);
  ASSERT_EQ(OnHandle(OP_READ_DATA_HEADER, handle_), 0);
  uint32_t recno = 0;
  ASSERT_EQ(Add(handle_, CodeRecord(1), &recno), 0);
  EXPECT_EQ(recno, 16777215u);
  recno = 0;
  EXPECT_EQ(Add(handle_, CodeRecord(2), &recno), ERR_BAD_RECORD_NUMBER);
  EXPECT_EQ(Stat(handle_).reccount, 16777215u);
  Bytes record(16);
  ASSERT_EQ(Get(handle_, 16777215, &record), 0);
  EXPECT_EQ(record, CodeRecord(1));
}

// A file of 255 fields of 255 bytes: the longest record, 65,026 bytes, with
// a header length of 8,193. Record n ends at 8193 + n x 65026.
class FarRecordsTest : public EngineTest {
 protected:
  // 255 fields of 255 bytes plus the tag byte: 65,025 + 1.
  static constexpr uint32_t kLength = 65026;
  // 32 bytes of file header, 255 field descriptors of 32 bytes and one terminator: 32 + 8,160 + 1.
  static constexpr uint64_t kHeader = 8193;
  // The last record that ends with a byte to spare below 2^32.
  static constexpr uint32_t kLast =
      static_cast<uint32_t>((0xFFFFFFFFull - kHeader) / kLength);

  void SetUp() override {
    EngineTest::SetUp();
    std::vector<FieldDescriptor> fields(255, Field("F", 'C', 255));
    ASSERT_EQ(CreateData("WIDE.DBF", fields), 0);
    SetCount(0);
  }
  // Puts a count in the header without the records to match, cutting the file to the header and
  // one byte. A test that needs the file at full length must therefore grow it after this call.
  void SetCount(uint32_t count) {
    Bytes file = ReadFileBytes("WIDE.DBF");
    dbf::Put32(file.data() + 4, count);
    file.resize(kHeader + 1);
    WriteFileBytes("WIDE.DBF", file);
    // 0xFFFF stands for not yet open, so the call from SetUp opens the file and later calls reread
    // the header on the same handle.
    if (handle_ == 0xFFFF) {
      ASSERT_EQ(OpenData("WIDE.DBF", &handle_), 0);
    } else {
      ASSERT_EQ(OnHandle(OP_READ_DATA_HEADER, handle_), 0);
    }
  }
  uint16_t handle_ = 0xFFFF;
};

// kLast works out at 66,049. Record 66,050 would start at 4,294,910,467, still below 4 GiB, but
// end 8,197 bytes past it; in 32 bits that tail would wrap onto the header. The end of a record
// has to be checked as well as its start.
TEST_F(FarRecordsTest, NoOffsetWrapsOntoTheHeader) {
  Bytes record(kLength, 'r');
  record[0] = ' ';
  SetCount(kLast);  // the next record would pass 4 GiB
  Bytes before = ReadFileBytes("WIDE.DBF");
  uint32_t recno = 0;
  EXPECT_EQ(Add(handle_, record, &recno), ERR_BAD_RECORD_NUMBER);
  EXPECT_EQ(Stat(handle_).reccount, kLast);
  // Refused before any write, so the header stays clean, unlike after an add whose write fails.
  EXPECT_EQ(Stat(handle_).dirty, 0);
  EXPECT_EQ(ReadFileBytes("WIDE.DBF"), before);

  // A damaged count beyond that: records past 4 GiB cannot be reached.
  SetCount(kLast + 2);
  before = ReadFileBytes("WIDE.DBF");
  for (uint16_t func : {OP_GET_RECORD, OP_UPDATE_RECORD, OP_DELETE_RECORD,
                        OP_UNDELETE_RECORD}) {
    // Inside the damaged count of kLast + 2, so a check against the count alone would let it
    // through.
    uint32_t number = kLast + 1;
    EXPECT_EQ(Access(func, handle_, &number, record.data()),
              ERR_BAD_RECORD_NUMBER)
        << func;
  }
  EXPECT_EQ(ReadFileBytes("WIDE.DBF"), before);
}

TEST_F(FarRecordsTest, TheLastAddressableRecordWorks) {
  Bytes record(kLength, 'r');
  record[0] = ' ';
  // The add then writes record 66,049, from 4,294,845,441 up to 4,294,910,467, which leaves space
  // for the marker below 4 GiB.
  SetCount(kLast - 1);
  // The file holds the records its count names (a file with a hole).
  std::filesystem::resize_file("WIDE.DBF", kHeader + (kLast - 1ull) * kLength);
  uint32_t recno = 0;
  ASSERT_EQ(Add(handle_, record, &recno), 0);
  EXPECT_EQ(recno, kLast);
  Bytes back(kLength);
  ASSERT_EQ(Get(handle_, kLast, &back), 0);
  EXPECT_EQ(back, record);
  ASSERT_EQ(Tag(OP_DELETE_RECORD, handle_, kLast), 0);
  ASSERT_EQ(Get(handle_, kLast, &back), 0);
  EXPECT_EQ(back[0], 0x2A);
  // Closing brings the count to disk, so it must come before the header is read back.
  ASSERT_EQ(OnHandle(OP_CLOSE_DATA, handle_), 0);
  handle_ = 0xFFFF;
  // The marker sits right behind the record, the header is intact.
  Bytes head(32);
  // Reads just the 32 bytes needed; loading the whole file would take about 4 GiB of memory.
  std::ifstream("WIDE.DBF", std::ios::binary)
      .read(reinterpret_cast<char*>(head.data()), 32);
  EXPECT_EQ(dbf::RecordCount(head.data()), kLast);
  EXPECT_EQ(dbf::HeaderLength(head.data()), kHeader);
}

// A count that names records the file does not hold (a damaged header):
// reads give what is there, but no write lands behind the end of the file,
// where it would leave a file of gigabytes around a hole.
TEST_F(RecordsTest, NoWriteLandsBehindTheEndOfTheFile) {
  ASSERT_EQ(Add(handle_, CodeRecord(1)), 0);
  ASSERT_EQ(OnHandle(OP_CLOSE_DATA, handle_), 0);
  Bytes file = ReadFileBytes("CODES.DBF");
  // 15,728,640 records, below the 2^24 limit, so that limit is not what refuses the requests here.
  dbf::Put32(file.data() + 4, 0x00F00000);
  WriteFileBytes("CODES.DBF", file);
  ASSERT_EQ(OpenData("CODES.DBF", &handle_), 0);
  Bytes record = CodeRecord(2);
  uint32_t recno = 0;
  EXPECT_EQ(Add(handle_, record, &recno), ERR_BAD_RECORD_NUMBER);
  for (uint16_t func :
       {OP_UPDATE_RECORD, OP_DELETE_RECORD, OP_UNDELETE_RECORD}) {
    // The file has 97 + 16 + 1 = 114 bytes. Record 3 would start at 129, behind its end.
    for (uint32_t number : {3u, 0x00F00000u}) {
      EXPECT_EQ(Access(func, handle_, &number, record.data()),
                ERR_BAD_RECORD_NUMBER)
          << func << " " << number;
    }
  }
  // Records that are there, and the one cut short at the end, still change.
  uint32_t first = 1;
  EXPECT_EQ(Access(OP_UPDATE_RECORD, handle_, &first, record.data()), 0);
  // Record 2 starts at 113, the place of the marker and the last byte of the file, so writing its
  // tag there does not lengthen the file.
  uint32_t at_end = 2;
  EXPECT_EQ(Access(OP_DELETE_RECORD, handle_, &at_end, record.data()), 0);
  EXPECT_EQ(Stat(handle_).dirty, 0);
  ASSERT_EQ(OnHandle(OP_CLOSE_DATA, handle_), 0);
  EXPECT_LE(ReadFileBytes("CODES.DBF").size(), file.size() + 1);
  handle_ = 0;
}

TEST_F(RecordsTest, RecordOperationsServeOtherSubsystems) {
  engine::DataFileState* state = nullptr;
  // The state is the one behind the handle, not a copy: the count set through it below shows up in
  // Stat.
  ASSERT_EQ(engine::LookupDataFile(handle_, &state), 0);
  EXPECT_EQ(engine::HeaderLength(*state), 97);
  EXPECT_EQ(engine::RecordLength(*state), 16);
  uint32_t recno = 0;
  Bytes record = CodeRecord(3);
  ASSERT_EQ(engine::AppendRecord(*state, record.data(), &recno), 0);
  EXPECT_EQ(recno, 1u);
  EXPECT_TRUE(state->dirty);
  record = CodeRecord(4);
  ASSERT_EQ(engine::WriteRecord(*state, 1, record.data()), 0);
  Bytes back(16);
  ASSERT_EQ(engine::ReadRecord(*state, 1, back.data()), 0);
  EXPECT_EQ(back, CodeRecord(4));
  EXPECT_EQ(engine::ReadRecord(*state, 2, back.data()), ERR_BAD_RECORD_NUMBER);
  engine::SetRecordCount(*state, 0);  // how an undone insert takes it back
  EXPECT_EQ(Stat(handle_).reccount, 0u);
  uint32_t offset = 0;
  // Pure arithmetic, with no check against the count: record 3 gets 97 + 2 x 16 = 129 although the
  // count is now 0.
  ASSERT_EQ(engine::RecordOffset(*state, 3, &offset), 0);
  EXPECT_EQ(offset, 97u + 32);
}

}  // namespace
