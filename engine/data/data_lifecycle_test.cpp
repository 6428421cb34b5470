// Requests 10 to 17 and 30: creating, opening, reporting, writing back,
// emptying and closing data files, and their descriptors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "platform/dos/dos_seams.h"
#include "testing/data_fixture.h"
#include "testing/engine_fixture.h"

namespace {

using namespace data_test;
using testing_support::EngineTest;
using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// A flush stores the year less 1900, so this date reaches a header as the bytes 126, 3 and 14, the
// values the tests below look for.
constexpr dos::Date kToday{2026, 3, 14};

// Tests here drive the engine through request packs and check from two sides: what the engine
// reports for a handle and what bytes lie on disk. The two differ between an add and the next
// flush, and several tests rely on that.
class DataLifecycleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // With the date fixed, a flushed header is predictable byte for byte, so a whole file can be
    // compared with an expected image.
    dos::seams::SetDate(kToday);
  }
  // Creates and opens the speed-test layout; returns the handle.
  uint16_t NewCodeFile(const std::string& name = "CODES.DBF", uint16_t id = 0) {
    // EXPECT is used because an ASSERT can only leave a function that returns void. A failed
    // create or open is reported, and the test runs on with whatever handle came back.
    EXPECT_EQ(CreateData(name, CodeFields(), id), 0);
    uint16_t handle = 0;
    EXPECT_EQ(OpenData(name, &handle), 0);
    return handle;
  }
};

// The fields take 4 and 11 bytes, which gives a header of 32 + 2 x 32 + 1 = 97 bytes and a record
// of 1 + 4 + 11 = 16. The comparison of whole images catches a stray byte; the single checks after
// it tell which layout rule broke.
TEST_F(DataLifecycleTest, CreateWritesTheEmptyFileInOnePiece) {
  // The id passed is wider than its place in the file: of 0x1FF only the low byte, 0xFF, is kept.
  ASSERT_EQ(CreateData("CODES.DBF", CodeFields(), 0x1FF), 0);
  const Bytes bytes = ReadFileBytes("CODES.DBF");
  // Header length 97: the terminator is its last byte, the marker follows.
  ASSERT_EQ(bytes.size(), 98u);
  EXPECT_EQ(bytes, FileImage(CodeFields(), {}, 0xFF));
  EXPECT_EQ(dbf::HeaderLength(bytes.data()), 97);
  EXPECT_EQ(dbf::RecordLength(bytes.data()), 16);
  EXPECT_EQ(bytes[96], 0x0D);
  EXPECT_EQ(bytes[97], 0x1A);
}

// Bit 7 has to go before the upper-casing: 0xE1 becomes 0x61, a lower-case a, and then A. In the
// other order 0xE1 would not count as a letter and would end as a lower-case a. The fourth case
// sits on the edge of the range, since { is the character right after z.
TEST_F(DataLifecycleTest, CreateCleansNamesAndTypesOnly) {
  struct Case {
    const char* name;
    uint8_t type;
    const char* stored_name;
    uint8_t stored_type;
  } cases[] = {
      {"codename", 'c', "CODENAME", 'C'},
      {"MiXeD_1", 'n', "MIXED_1", 'N'},
      {"\xE1\xFA", 0xC4, "AZ", 'D'},  // bit 7 first, then upper case
      {"{|}~", 'L', "{|}~", 'L'},     // no other character changes
  };
  std::vector<FieldDescriptor> fields;
  for (const Case& c : cases) {
    FieldDescriptor d = Field(c.name, static_cast<char>(c.type), 3, 2);
    // Both fill bytes would change if the cleaning reached them, 0xE1 to A and 0xF7 to W, so the
    // comparisons further down prove that reserved bytes pass through as supplied.
    std::memset(d.reserved1, 0xE1, sizeof d.reserved1);
    std::memset(d.reserved2, 0xF7, sizeof d.reserved2);
    fields.push_back(d);
  }
  ASSERT_EQ(CreateData("MIXED.DBF", fields), 0);
  const Bytes bytes = ReadFileBytes("MIXED.DBF");
  ASSERT_EQ(bytes.size(), 32u + 32 * 4 + 2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const uint8_t* d = bytes.data() + 32 + 32 * i;
    // A stored name may fill its 11 bytes with no NUL; the zeroed twelfth byte ends the string for
    // the comparison.
    char name[12] = {};
    std::memcpy(name, d, 11);
    EXPECT_STREQ(name, cases[i].stored_name);
    EXPECT_EQ(d[11], cases[i].stored_type);
    EXPECT_EQ(0, std::memcmp(d + 12, fields[i].reserved1, 4)) << i;
    EXPECT_EQ(d[16], 3);
    EXPECT_EQ(d[17], 2);
    EXPECT_EQ(0, std::memcmp(d + 18, fields[i].reserved2, 14)) << i;
  }
  // The tag byte plus four fields of 3 bytes. The decimal count of 2 adds nothing to the length.
  EXPECT_EQ(dbf::RecordLength(bytes.data()), 13);
}

TEST_F(DataLifecycleTest, CreateRefusesBadCountsAndExistingFiles) {
  // The list really holds 256 descriptors, so a count of 256 has to be refused for its value and
  // not because memory runs out.
  std::vector<FieldDescriptor> many(256, Field("F", 'C', 1));
  CreateDataPack p{};
  p.filename = "NONE.DBF";
  p.fieldlist = many.data();
  for (uint16_t count : {0, 256}) {
    p.fieldcount = count;
    EXPECT_EQ(Call(p, OP_CREATE_DATA), ERR_BAD_FIELD_NUMBER) << count;
    EXPECT_EQ(p.stat, ERR_BAD_FIELD_NUMBER);
  }
  // The count is now in range and only the null list is left to refuse; it gets the same status as
  // a bad count.
  p.fieldcount = 1;
  p.fieldlist = nullptr;
  EXPECT_EQ(Call(p, OP_CREATE_DATA), ERR_BAD_FIELD_NUMBER);
  EXPECT_FALSE(FileExists("NONE.DBF"));

  // 255 is the largest count accepted and gives a file of 32 x 255 + 34 = 8194 bytes.
  many.resize(255);
  EXPECT_EQ(CreateData("WIDE.DBF", many), 0);
  EXPECT_EQ(ReadFileBytes("WIDE.DBF").size(), 32u * 255 + 34);

  // These bytes are no data file at all: create goes by the existence of the name, not by the
  // content, and must leave the file untouched.
  WriteFileBytes("TAKEN.DBF", {1, 2, 3});
  EXPECT_EQ(CreateData("TAKEN.DBF", CodeFields()), ERR_FILE_EXISTS);
  EXPECT_EQ(ReadFileBytes("TAKEN.DBF"), (Bytes{1, 2, 3}));
}

TEST_F(DataLifecycleTest, CreateReportsFailingServices) {
  // The work area is obtained before the file is made, so a refused allocation leaves nothing on
  // disk.
  dos::seams::FailAllocNth(1, ERR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateData("A.DBF", CodeFields()), ERR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(FileExists("A.DBF"));
  // The 98-byte image goes out in a single write, so cutting the first write to 10 bytes leaves a
  // file of exactly 10. As it is not removed, a second try under the same name would meet
  // ERR_FILE_EXISTS.
  dos::seams::ShortWriteNth(1, 10);
  EXPECT_EQ(CreateData("B.DBF", CodeFields()), ERR_SHORT_WRITE);
  EXPECT_EQ(ReadFileBytes("B.DBF").size(), 10u);  // stays on disk
  EXPECT_EQ(CreateData("C.DBF", CodeFields()), 0);
}

TEST_F(DataLifecycleTest, NewFileReportsItsDefinition) {
  const uint16_t h = NewCodeFile("CODES.DBF", 255);
  const StatDataPack s = Stat(h);
  EXPECT_EQ(s.kind, KIND_DATA_FILE);
  EXPECT_EQ(s.dirty, 0);
  EXPECT_EQ(s.reccount, 0u);
  EXPECT_EQ(s.reclength, 16);
  EXPECT_EQ(s.fieldcount, 2);
  EXPECT_EQ(s.zero, 0);
  // Create writes a zero date and open does not stamp one, so the date stays zero until the first
  // flush that writes.
  EXPECT_EQ(s.year, 0);
  EXPECT_EQ(s.month, 0);
  EXPECT_EQ(s.day, 0);

  HandleInfoPack info{};
  info.handle = h;
  ASSERT_EQ(Call(info, OP_STAT_HANDLE), 0);
  EXPECT_EQ(info.kind, KIND_DATA_FILE);
  EXPECT_STREQ(info.filename, "CODES.DBF");

  EXPECT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, h), 0);  // clean: writes nothing
  EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
  // A flush or close that wrote would have put 126, 3 and 14 over the zero date, so equality with
  // the image proves that both left an unchanged header alone.
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), FileImage(CodeFields(), {}, 255));
}

TEST_F(DataLifecycleTest, StateIdentifiersDifferBetweenHandles) {
  const uint16_t a = NewCodeFile("A.DBF");
  const uint16_t b = NewCodeFile("B.DBF");
  EXPECT_NE(Stat(a).stateid, Stat(b).stateid);
}

TEST_F(DataLifecycleTest, FlushWritesDateCountAndMarker) {
  const uint16_t h = NewCodeFile("CODES.DBF", 255);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(Add(h, CodeRecord(i)), 0);
  StatDataPack s = Stat(h);
  EXPECT_EQ(s.dirty, 1);
  EXPECT_EQ(s.reccount, 3u);
  // Adds put the records in the file but keep the new count in memory: the engine reports 3 here
  // while the header on disk still says 0.
  EXPECT_EQ(dbf::RecordCount(ReadFileBytes("CODES.DBF").data()), 0u);

  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, h), 0);
  s = Stat(h);
  EXPECT_EQ(s.dirty, 0);
  EXPECT_EQ(s.year, 126);
  EXPECT_EQ(s.month, 3);
  EXPECT_EQ(s.day, 14);
  Bytes expected = FileImage(
      CodeFields(), {CodeRecord(1), CodeRecord(2), CodeRecord(3)}, 255);
  // The expected image is built with a zero date, so the date bytes are set by hand; 2026 - 1900 =
  // 126.
  expected[1] = 126;
  expected[2] = 3;
  expected[3] = 14;
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), expected);
}

// The dirty flag may go only after both writes have succeeded; cleared too early, it would make
// the next close skip the header and lose the count. Close flushes before it gives up the handle,
// so after a failed flush the file is still open and the caller can try again.
TEST_F(DataLifecycleTest, FailedFlushAndCloseKeepTheHeaderDirty) {
  const uint16_t h = NewCodeFile();
  ASSERT_EQ(Add(h, CodeRecord(1)), 0);
  for (uint32_t nth : {1u, 2u}) {  // the header write, then the marker write
    dos::seams::FailNth(dos::seams::Call::kWrite, nth, ERR_WRITE_FAULT);
    EXPECT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, h), ERR_WRITE_FAULT);
    EXPECT_EQ(Stat(h).dirty, 1);
    dos::seams::FailNth(dos::seams::Call::kWrite, nth, ERR_WRITE_FAULT);
    EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), ERR_WRITE_FAULT);
    EXPECT_EQ(Stat(h).reccount, 1u);  // still open
  }
  // With no failure armed, the retry writes the count of 1 that the failed attempts kept in
  // memory.
  EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
  EXPECT_EQ(dbf::RecordCount(ReadFileBytes("CODES.DBF").data()), 1u);
  EXPECT_EQ(OnHandle(OP_STAT_DATA, h), ERR_HANDLE_NOT_OPEN);
}

TEST_F(DataLifecycleTest, FailedSystemCloseStillForgetsTheHandle) {
  const uint16_t h = NewCodeFile();
  // The header is not dirty here, so the failure falls on the system close itself. Unlike a failed
  // flush it cannot be tried again: the table entry is dropped even though an error is returned.
  dos::seams::FailNth(dos::seams::Call::kClose, 1, ERR_INVALID_HANDLE);
  EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), ERR_INVALID_HANDLE);
  EXPECT_EQ(engine::OpenFile(h), nullptr);
}

TEST_F(DataLifecycleTest, ZapEmptiesWithoutShortening) {
  const uint16_t h = NewCodeFile();
  for (int i = 1; i <= 10; ++i) ASSERT_EQ(Add(h, CodeRecord(i)), 0);
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, h), 0);
  // 97 + 10 x 16 + 1 = 258 bytes.
  const size_t length = ReadFileBytes("CODES.DBF").size();

  // The first write of a zap is the header with its count of 0. When it fails, ZapDataFile puts
  // the 10 back but leaves the header dirty, so a later flush writes it again.
  dos::seams::FailNth(dos::seams::Call::kWrite, 1, ERR_WRITE_FAULT);
  EXPECT_EQ(OnHandle(OP_ZAP_DATA, h), ERR_WRITE_FAULT);
  EXPECT_EQ(Stat(h).reccount, 10u);
  EXPECT_EQ(Stat(h).dirty, 1);

  ASSERT_EQ(OnHandle(OP_ZAP_DATA, h), 0);
  const StatDataPack s = Stat(h);
  EXPECT_EQ(s.reccount, 0u);
  EXPECT_EQ(s.dirty, 0);
  const Bytes bytes = ReadFileBytes("CODES.DBF");
  // Zap does not cut the file: it stays at 258 bytes, and the marker moves to offset 97, over the
  // tag byte of the old record 1. What follows the marker is left-over data that the count no
  // longer covers.
  EXPECT_EQ(bytes.size(), length);
  EXPECT_EQ(dbf::RecordCount(bytes.data()), 0u);
  EXPECT_EQ(bytes[97], 0x1A);
  Bytes record(16);
  // Reads are bounded by the count, not by the file length, so record 1 is refused although the
  // file still reaches past it.
  EXPECT_EQ(Get(h, 1, &record), ERR_BAD_RECORD_NUMBER);
  uint32_t recno = 0;
  ASSERT_EQ(Add(h, CodeRecord(7), &recno), 0);
  EXPECT_EQ(recno, 1u);
}

TEST_F(DataLifecycleTest, ReloadPicksUpAnotherWritersRecords) {
  const uint16_t writer = NewCodeFile();
  uint16_t reader = 0;
  // The second handle gets its own state with its own copy of the header, read while the count was
  // still 0.
  ASSERT_EQ(OpenData("CODES.DBF", &reader), 0);
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(Add(writer, CodeRecord(i)), 0);
  ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, writer), 0);
  Bytes record(16);
  // All four records are on disk by now, yet the reader checks the number against its own count of
  // 0. The reload below raises that count to 4.
  EXPECT_EQ(Get(reader, 4, &record), ERR_BAD_RECORD_NUMBER);
  ASSERT_EQ(OnHandle(OP_READ_DATA_HEADER, reader), 0);
  ASSERT_EQ(Get(reader, 4, &record), 0);
  EXPECT_EQ(record, CodeRecord(4));
  EXPECT_EQ(Stat(reader).dirty, 0);
  EXPECT_EQ(Stat(reader).day, 14);
}

// A reload replaces the header in memory with the one on disk, so the count of 1 from the
// unflushed add gives way to 0. A caller that reloads before flushing therefore loses sight of its
// added records. The dirty flag survives, so the next flush still writes.
TEST_F(DataLifecycleTest, ReloadKeepsDirtyAndDescriptors) {
  const uint16_t h = NewCodeFile();
  ASSERT_EQ(Add(h, CodeRecord(1)), 0);
  ASSERT_EQ(OnHandle(OP_READ_DATA_HEADER, h), 0);
  const StatDataPack s = Stat(h);
  EXPECT_EQ(s.reccount, 0u);  // the count on disk
  EXPECT_EQ(s.dirty, 1);
  EXPECT_EQ(s.fieldcount, 2);
}

TEST_F(DataLifecycleTest, CopyHeaderMakesTheSameNewFile) {
  std::vector<FieldDescriptor> fields = {Field("name", 'c', 20),
                                         Field("when", 'd', 8)};
  // 0x77 is a lower-case w and would turn into W if the copy cleaned more than names and type
  // letters.
  fields[1].reserved2[3] = 0x77;
  ASSERT_EQ(CreateData("FIRST.DBF", fields, 0x83), 0);
  uint16_t h = 0;
  ASSERT_EQ(OpenData("FIRST.DBF", &h), 0);
  // The open file now has a count of 1 that is not flushed; neither the record nor the count may
  // show up in the copy.
  ASSERT_EQ(Add(h, Record(' ', "x", 29)), 0);

  CopyDataPack p{};
  p.handle = h;
  p.filename = "SECOND.DBF";
  ASSERT_EQ(Call(p, OP_COPY_DATA_HEADER), 0);
  ASSERT_EQ(CreateData("THIRD.DBF", fields, 0x83), 0);
  // THIRD.DBF is created directly from the same definition, so equal bytes mean that the copy has
  // the same id and cleaned descriptors and starts with a zero date and count.
  EXPECT_EQ(ReadFileBytes("SECOND.DBF"), ReadFileBytes("THIRD.DBF"));
  EXPECT_EQ(Stat(h).reccount, 1u);  // the open file is not touched
  EXPECT_EQ(Stat(h).dirty, 1);

  EXPECT_EQ(Call(p, OP_COPY_DATA_HEADER), ERR_FILE_EXISTS);
  // SECOND.DBF exists as well, so this status shows that the handle is checked before the name.
  p.handle = 200;
  EXPECT_EQ(Call(p, OP_COPY_DATA_HEADER), ERR_HANDLE_NOT_OPEN);
}

TEST_F(DataLifecycleTest, DescriptorByNumberAndByName) {
  const uint16_t h = NewCodeFile();
  DescriptorPack p{};
  p.handle = h;
  // Field numbers count from 1, so 2 is CodeFields()[1].
  p.fieldno = 2;
  ASSERT_EQ(Call(p, OP_GET_DESCRIPTOR), 0);
  const FieldDescriptor second = CodeFields()[1];
  EXPECT_EQ(0, std::memcmp(&p.descriptor, &second, 32));

  p.fieldno = 3;
  EXPECT_EQ(Call(p, OP_GET_DESCRIPTOR), ERR_BAD_FIELD_NUMBER);

  struct Case {
    const char* name;
    uint16_t status;
    uint8_t length;
  } cases[] = {{"CODENAME", 0, 11},
               {"CODENUMBER", 0, 4},
               {"codename", ERR_NO_SUCH_FIELD, 0},
               {"CODE", ERR_NO_SUCH_FIELD, 0}};
  for (const Case& c : cases) {
    // Number 0 asks for a search by name. The match is exact: codename is not upper-cased first,
    // and CODE is not accepted as the start of CODENAME.
    p.fieldno = 0;
    // Reset on each pass, because a successful request overwrites it: left-over bytes would join
    // the next name, and an old length would hide that a miss leaves it at 0.
    p.descriptor = FieldDescriptor{};
    std::memcpy(p.descriptor.name, c.name, std::strlen(c.name));
    EXPECT_EQ(Call(p, OP_GET_DESCRIPTOR), c.status) << c.name;
    EXPECT_EQ(p.descriptor.length, c.length) << c.name;
  }
}

// The first two names differ only in their eleventh byte, which the search ignores, so asking for
// the second field finds the first, of length 1. Equal names are not told apart by type either:
// DUP gives the field of length 3, and its twin can be reached only by number.
TEST_F(DataLifecycleTest, NameLookUpComparesTenBytesAndTakesTheFirst) {
  std::vector<FieldDescriptor> fields = {
      Field("ABCDEFGHIJK", 'C', 1), Field("ABCDEFGHIJ", 'C', 2),
      Field("DUP", 'C', 3), Field("DUP", 'N', 4)};
  ASSERT_EQ(CreateData("DUP.DBF", fields), 0);
  uint16_t h = 0;
  ASSERT_EQ(OpenData("DUP.DBF", &h), 0);
  DescriptorPack p{};
  p.handle = h;
  std::memcpy(p.descriptor.name, "ABCDEFGHIJ", 10);
  ASSERT_EQ(Call(p, OP_GET_DESCRIPTOR), 0);
  EXPECT_EQ(p.descriptor.length, 1);
  p.descriptor = FieldDescriptor{};
  std::memcpy(p.descriptor.name, "DUP", 3);
  ASSERT_EQ(Call(p, OP_GET_DESCRIPTOR), 0);
  EXPECT_EQ(p.descriptor.length, 3);
}

// No file is open here. The handles run far past the 0 to 254 that FailedOpenLeavesNoTrace walks,
// so the number has to be bounded before it is looked up.
TEST_F(DataLifecycleTest, HandleChecksComeFirst) {
  const uint16_t requests[] = {OP_CLOSE_DATA,       OP_STAT_DATA,
                               OP_READ_DATA_HEADER, OP_FLUSH_DATA_HEADER,
                               OP_ZAP_DATA,         OP_PACK_RECORDS};
  for (uint16_t func : requests) {
    for (uint16_t handle :
         {uint16_t{3}, uint16_t{254}, uint16_t{255}, uint16_t{4000}}) {
      EXPECT_EQ(OnHandle(func, handle), ERR_HANDLE_NOT_OPEN)
          << func << " " << handle;
    }
  }
  DescriptorPack d{};
  d.handle = 900;
  EXPECT_EQ(Call(d, OP_GET_DESCRIPTOR), ERR_HANDLE_NOT_OPEN);
}

// Index and data files share one table of open files, so a data request finds an entry under an
// index handle. The refusal must come from the kind of that entry, with a status of its own.
TEST_F(DataLifecycleTest, IndexHandlesAreTheWrongKind) {
  const uint16_t data = NewCodeFile();
  // Keys of 11 bytes.
  ASSERT_EQ(testing_support::CreateIndexFile("CODES.IX1", "CODENAME", data,
                                             KEY_CHARACTER | KEY_UNIQUE),
            0);
  uint16_t index = 0;
  ASSERT_EQ(testing_support::OpenIndexFile("CODES.IX1", data, &index), 0);

  for (uint16_t func :
       {OP_CLOSE_DATA, OP_READ_DATA_HEADER, OP_FLUSH_DATA_HEADER, OP_ZAP_DATA,
        OP_PACK_RECORDS, OP_DELETE_RECORD, OP_UNDELETE_RECORD}) {
    EXPECT_EQ(OnHandle(func, index), ERR_WRONG_FILE_KIND) << func;
  }
  Bytes record = CodeRecord(1);
  for (uint16_t func : {OP_GET_RECORD, OP_ADD_RECORD, OP_UPDATE_RECORD}) {
    uint32_t recno = 1;
    EXPECT_EQ(Access(func, index, &recno, record.data()), ERR_WRONG_FILE_KIND)
        << func;
  }
  DescriptorPack d{};
  d.handle = index;
  d.fieldno = 1;
  EXPECT_EQ(Call(d, OP_GET_DESCRIPTOR), ERR_WRONG_FILE_KIND);
  CopyDataPack copy{};
  copy.handle = index;
  copy.filename = "NOPE.DBF";
  EXPECT_EQ(Call(copy, OP_COPY_DATA_HEADER), ERR_WRONG_FILE_KIND);
  EXPECT_FALSE(FileExists("NOPE.DBF"));

  // Requests 13 and 23 are one: the kind of the handle picks the report.
  for (uint16_t func : {OP_STAT_DATA, OP_STAT_INDEX}) {
    // One pack serves both kinds: the handle goes in through one view, and the kind in the reply
    // tells which view holds the rest.
    StatPack on_index{};
    on_index.index.handle = index;
    ASSERT_EQ(Call(on_index.header, func), 0);
    EXPECT_EQ(on_index.index.kind, KIND_INDEX_FILE);
    EXPECT_EQ(on_index.index.datahandle, data);
    EXPECT_EQ(on_index.index.keylength, 11);
    StatPack on_data{};
    on_data.data.handle = data;
    ASSERT_EQ(Call(on_data.header, func), 0);
    EXPECT_EQ(on_data.data.kind, KIND_DATA_FILE);
    EXPECT_EQ(on_data.data.reclength, 16);
  }
}

TEST_F(DataLifecycleTest, FailedOpenLeavesNoTrace) {
  uint16_t h = 0;
  EXPECT_EQ(OpenData("MISSING.DBF", &h), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(h, 0xFFFF);

  ASSERT_EQ(CreateData("CODES.DBF", CodeFields()), 0);
  // LoadHeader reads the header and then the descriptor table. Failing each in turn stops the open
  // at a different depth, and the status must come out unchanged.
  struct Case {
    dos::seams::Call kind;
    uint32_t nth;
    uint16_t status;
  } cases[] = {{dos::seams::Call::kRead, 1, ERR_READ_FAULT},
               {dos::seams::Call::kRead, 2, ERR_DATA_ERROR}};
  for (const Case& c : cases) {
    dos::seams::FailNth(c.kind, c.nth, c.status);
    EXPECT_EQ(OpenData("CODES.DBF", &h), c.status);
    EXPECT_EQ(h, 0xFFFF);
  }
  // One block holds the state and a second the descriptor table. When the second is refused, the
  // state is already entered in the table of open files and has to be taken out before its block
  // is freed.
  for (uint32_t nth : {1u, 2u}) {
    dos::seams::FailAllocNth(nth, ERR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(OpenData("CODES.DBF", &h), ERR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(h, 0xFFFF);
  }
  // The failed opens gave back 0xFFFF and not the number they had used, so the whole range is
  // searched for a left-over entry.
  for (uint16_t handle = 0; handle < 255; ++handle) {
    EXPECT_EQ(engine::OpenFile(handle), nullptr) << handle;
  }
  // Nothing was left open: an exclusive open succeeds.
  ASSERT_EQ(OpenData("CODES.DBF", &h, 0x12), 0);
  EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
}

// Header images that the open has to take apart.
struct HeaderCase {
  const char* what;
  // Goes into the header as given and may disagree with file_descriptors; that mismatch is what
  // the cases vary.
  uint16_t header_length;
  uint32_t file_descriptors;  // descriptors actually present in the file
  uint16_t status;
  uint16_t fields;
};

class DamagedHeaderTest : public DataLifecycleTest,
                          public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(DamagedHeaderTest, OpensOnlyWhatIsSafe) {
  const HeaderCase& c = GetParam();
  // The image stops right after the descriptors, with neither terminator nor end-of-file marker;
  // the open needs neither.
  Bytes image(32 + 32 * c.file_descriptors, 0);
  dbf::Put16(image.data() + 8, c.header_length);
  // Fixed at 16 so that CodeRecord fits, whatever the 5-byte fields add up to.
  dbf::Put16(image.data() + 10, 16);
  for (uint32_t i = 0; i < c.file_descriptors; ++i) {
    // Letters repeat after 26 fields. That does no harm, as the descriptors are fetched by number.
    image[32 + 32 * i] = static_cast<uint8_t>('A' + i % 26);
    image[32 + 32 * i + 16] = 5;
  }
  WriteFileBytes("DAMAGED.DBF", image);
  uint16_t h = 0;
  ASSERT_EQ(OpenData("DAMAGED.DBF", &h), c.status) << c.what;
  if (c.status != 0) {
    EXPECT_EQ(h, 0xFFFF);
    return;
  }
  EXPECT_EQ(Stat(h).fieldcount, c.fields);
  DescriptorPack p{};
  p.handle = h;
  for (uint16_t i = 1; i <= c.fields; ++i) {
    p.fieldno = i;
    ASSERT_EQ(Call(p, OP_GET_DESCRIPTOR), 0);
    // Fields beyond the last real descriptor still answer, with zeros: in the case of 200 fields
    // with 3 present, fields 1 to 3 have length 5 and fields 4 to 200 length 0.
    const bool present = i <= c.file_descriptors;
    EXPECT_EQ(p.descriptor.length, present ? 5 : 0) << c.what << " " << i;
  }
  // Records lie at the header length, whatever the descriptors say.
  uint32_t recno = 0;
  ASSERT_EQ(Add(h, CodeRecord(9), &recno), 0);
  Bytes record(16);
  ASSERT_EQ(Get(h, recno, &record), 0);
  EXPECT_EQ(record, CodeRecord(9));
  EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
  const Bytes after = ReadFileBytes("DAMAGED.DBF");
  // One record of 16 bytes and the marker follow the stated header length. In the header-only case
  // that is 161 + 17 = 178 bytes, though the file began with 32.
  ASSERT_EQ(after.size(), c.header_length + 17u);
  EXPECT_EQ(Bytes(after.begin() + c.header_length, after.end() - 1),
            CodeRecord(9));
}

// The count is the header length less 33, divided by 32 in unsigned 16-bit arithmetic. 20 wraps to
// 65523 and gives 2047, 0 wraps to 65503 and gives 2046, so both break the upper limit of 255,
// while 33 gives 0 and breaks the lower. 33 + 64 + 7 leaves 71, which still gives 2. The tests are
// named by index because gtest names cannot hold the spaces found in what.
INSTANTIATE_TEST_SUITE_P(
    Headers, DamagedHeaderTest,
    ::testing::Values(HeaderCase{"no fields", 33, 0, ERR_BAD_FIELD_NUMBER, 0},
                      HeaderCase{"below 33", 20, 0, ERR_BAD_FIELD_NUMBER, 0},
                      HeaderCase{"zero", 0, 0, ERR_BAD_FIELD_NUMBER, 0},
                      HeaderCase{"256 fields", 33 + 32 * 256, 256,
                                 ERR_BAD_FIELD_NUMBER, 0},
                      HeaderCase{"remainder 7", 33 + 64 + 7, 2, 0, 2},
                      HeaderCase{"remainder 31 at the end of the file",
                                 33 + 32 + 31, 1, 0, 1},
                      HeaderCase{"255 fields", 33 + 32 * 255, 255, 0, 255},
                      HeaderCase{"table cut short", 33 + 32 * 200, 3, 0, 200},
                      HeaderCase{"header only", 33 + 32 * 4, 0, 0, 4}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Tag and fields add up to 16, so one length is too short and the other too long, and neither is
// refused. Records move whole at the stated length, so a caller must size its buffer by reclength
// and not by the sum of the fields.
TEST_F(DataLifecycleTest, RecordLengthIsTakenOnTrust) {
  // Fields of 4 and 11 bytes, but a record length of 6 and then of 40.
  for (uint16_t length : {6, 40}) {
    Bytes image = FileImage(CodeFields(), {});
    dbf::Put16(image.data() + 10, length);
    WriteFileBytes("ODD.DBF", image);
    uint16_t h = 0;
    ASSERT_EQ(OpenData("ODD.DBF", &h), 0);
    EXPECT_EQ(Stat(h).reclength, length);
    Bytes record = Record(' ', "abcdefghijklmnopqrstuvwxyz0123456789", length);
    ASSERT_EQ(Add(h, record), 0);
    Bytes back(length, 0);
    ASSERT_EQ(Get(h, 1, &back), 0);
    EXPECT_EQ(back, record);
    EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
    // 97 + 6 + 1 = 104 bytes in the first pass and 97 + 40 + 1 = 138 in the second.
    EXPECT_EQ(ReadFileBytes("ODD.DBF").size(), 97u + length + 1);
  }
}

TEST_F(DataLifecycleTest, ShutdownClosesDataFilesWithTheirHeaders) {
  const uint16_t h = NewCodeFile();
  ASSERT_EQ(Add(h, CodeRecord(5)), 0);
  PackHeader exit_pack{OP_EXIT, 0};
  ASSERT_EQ(EngineCall(&exit_pack), 0);
  EXPECT_EQ(engine::OpenFile(h), nullptr);
  const Bytes bytes = ReadFileBytes("CODES.DBF");
  EXPECT_EQ(dbf::RecordCount(bytes.data()), 1u);
  // The date byte shows that the exit request went through a real header flush, just as a close
  // does.
  EXPECT_EQ(bytes[3], 14);
}

TEST_F(DataLifecycleTest, BackupFlushesTheDataHeaderFirst) {
  const uint16_t h = NewCodeFile();
  ASSERT_EQ(Add(h, CodeRecord(5)), 0);
  BackupPack p{};
  p.handle = h;
  p.filename = "COPY.DBF";
  ASSERT_EQ(Call(p, OP_BACKUP_FILE), 0);
  // The flush goes to the source file itself, which leaves its handle no longer dirty and both
  // files equal. Without it the copy would hold a record but a count of 0.
  EXPECT_EQ(Stat(h).dirty, 0);
  EXPECT_EQ(ReadFileBytes("COPY.DBF"), ReadFileBytes("CODES.DBF"));
  EXPECT_EQ(dbf::RecordCount(ReadFileBytes("COPY.DBF").data()), 1u);
}

}  // namespace
