// Request 36: packing out deleted records, also under injected failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_seams.h"
#include "testing/data_fixture.h"
#include "testing/engine_fixture.h"

namespace {

using namespace data_test;
using dos::seams::CallCount;
using testing_support::EngineTest;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using Kind = dos::seams::Call;

// Runs request 36 on small data files and compares the bytes left on disk with an image that
// PackedImage builds in memory. PackRecordsTest opens the files and sends the request; its tests
// vary the deletion pattern, the free memory and damaged headers. PackFailureTest first counts the
// calls of an undisturbed pack, then repeats the pack with one of those calls failing and checks
// file and handle. The date is fixed because a packed header carries it.
constexpr dos::Date kToday{2027, 11, 30};

// What packing in place makes of a file whose first count records are
// before's: the bytes up to the header length, the live records in order,
// the marker; the header with the new count and kToday.
Bytes PackedImage(const Bytes& before, uint32_t count) {
  // The offsets come from the header in before, while count is passed separately: after unflushed
  // adds the header on disk still holds the older count. The caller must make sure that before
  // holds count whole records; bytes behind them are ignored.
  const uint32_t header_length = dbf::HeaderLength(before.data());
  const uint32_t length = dbf::RecordLength(before.data());
  Bytes out(before.begin(), before.begin() + header_length);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const auto record = before.begin() + header_length + i * length;
    if (*record == dbf::kDeletedTag) continue;
    out.insert(out.end(), record, record + length);
    ++kept;
  }
  out.push_back(dbf::kEndOfFile);
  // The count is known only after the loop. It goes to offset 4, with the date in bytes 1 to 3;
  // the year is stored less 1900, so 2027 becomes 127.
  dbf::Put32(out.data() + 4, kept);
  out[1] = static_cast<uint8_t>(kToday.year - 1900);
  out[2] = kToday.month;
  out[3] = kToday.day;
  return out;
}

// Records 1..count of the speed-test layout; those for which deleted(i)
// holds carry the deleted tag.
template <typename Deleted>
std::vector<Bytes> Records(uint32_t count, Deleted deleted) {
  std::vector<Bytes> records;
  for (uint32_t i = 1; i <= count; ++i) {
    // 0x2A is the deleted tag and 0x20 a live one. Numbers start at 1, so records[0] holds record
    // 1.
    records.push_back(
        CodeRecord(static_cast<int32_t>(i), deleted(i) ? 0x2A : 0x20));
  }
  return records;
}

// The files of dir but the unit journals that stay beside open data files.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with("-unit")) names.insert(name);
  }
  return names;
}

class PackRecordsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dos::seams::SetDate(kToday);
  }
  uint16_t OpenImage(const Bytes& image,
                     const std::string& name = "CODES.DBF") {
    WriteFileBytes(name, image);
    uint16_t handle = 0xFFFF;
    // An ASSERT cannot stand in a function that returns a value, so after a failed open the test
    // goes on and reports further failures.
    EXPECT_EQ(OpenData(name, &handle), 0);
    return handle;
  }
  uint16_t Pack(uint16_t handle) {
    AccessPack p{};
    p.handle = handle;
    return Call(p, OP_PACK_RECORDS);
  }
};

// With a count of 0 the pack returns before the cut and the header write. The extra byte would
// vanish if the file were cut, and the day would no longer be 0 if the header were written.
TEST_F(PackRecordsTest, AFileWithNoRecordsIsNotTouched) {
  Bytes image = FileImage(CodeFields(), {});
  image.push_back('x');  // even bytes behind the marker stay
  const uint16_t h = OpenImage(image);
  EXPECT_EQ(Pack(h), 0);
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), image);
  EXPECT_EQ(Stat(h).day, 0);
}

// One deletion pattern and the memory for it. Records are 16 bytes, so largest_free decides where
// chunk borders fall: 64 bytes give 4 records per chunk. The predicate is a plain function
// pointer, so its lambdas cannot capture.
struct PackCase {
  const char* what;
  uint32_t count;
  bool (*deleted)(uint32_t);
  uint32_t largest_free;  // memory the pack may use
  size_t junk;            // bytes behind the marker
};

class PackCasesTest : public PackRecordsTest,
                      public ::testing::WithParamInterface<PackCase> {};

TEST_P(PackCasesTest, EndsAsPackingInPlaceWould) {
  const PackCase& c = GetParam();
  Bytes image = FileImage(CodeFields(), Records(c.count, c.deleted));
  image.insert(image.end(), c.junk, 'j');
  const uint16_t h = OpenImage(image);
  // Set after the open, so that the limit applies to the pack and not to opening the file.
  dos::seams::SetLargestFree(c.largest_free);
  ASSERT_EQ(Pack(h), 0) << c.what;
  const Bytes expected = PackedImage(image, c.count);
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), expected) << c.what;
  const StatDataPack s = Stat(h);
  EXPECT_EQ(s.reccount, dbf::RecordCount(expected.data()));
  EXPECT_EQ(s.dirty, 0);
  EXPECT_EQ(s.month, kToday.month);
  // The pack copy must be gone once the data file holds the result.
  EXPECT_EQ(FilesIn("."), std::set<std::string>{"CODES.DBF"});
}

// The patterns aim at the borders between chunks. With 64 bytes free, 12 records make three chunks
// of 4, so deleting 9 to 12 empties the last chunk and 5 to 8 the middle one. When the deleted
// records come last, the tail is empty and a copy is still made for the plan. 47 bytes round down
// to 32, which is two records.
INSTANTIATE_TEST_SUITE_P(
    Files, PackCasesTest,
    ::testing::Values(
        PackCase{"2 and 4 of 5", 5, [](uint32_t i) { return i == 2 || i == 4; },
                 1 << 20, 0},
        PackCase{"all deleted", 7, [](uint32_t) { return true; }, 1 << 20, 0},
        PackCase{"none deleted, junk behind", 9, [](uint32_t) { return false; },
                 1 << 20, 40},
        PackCase{"deleted fill the last chunk", 12,
                 [](uint32_t i) { return i > 8; }, 64, 0},
        PackCase{"deleted fill a middle chunk", 12,
                 [](uint32_t i) { return i > 4 && i <= 8; }, 64, 3},
        PackCase{"only the first", 100, [](uint32_t i) { return i == 1; }, 256,
                 0},
        PackCase{"only the last", 100, [](uint32_t i) { return i == 100; }, 256,
                 0},
        PackCase{"every other, many chunks", 5000,
                 [](uint32_t i) { return i % 2 == 0; }, 1 << 20, 0},
        PackCase{"runs across chunks", 3000,
                 [](uint32_t i) { return (i / 7) % 3 == 1; }, 1000, 16},
        PackCase{"two records per chunk", 40,
                 [](uint32_t i) { return i % 3 == 0; }, 47, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Tags 0x00 and 'D' count as live; '*' is 0x2A, the deleted tag, so 3 of the 4 records stay.
TEST_F(PackRecordsTest, OnlyTheDeletedTagRemovesARecord) {
  std::vector<Bytes> records = Records(4, [](uint32_t) { return false; });
  records[0][0] = 0x00;
  records[1][0] = '*';
  records[2][0] = 'D';
  const Bytes image = FileImage(CodeFields(), records);
  const uint16_t h = OpenImage(image);
  ASSERT_EQ(Pack(h), 0);
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), PackedImage(image, 4));
  EXPECT_EQ(Stat(h).reccount, 3u);
}

// No record is deleted, so no copy is made and the reads counted are those of the scan alone.
TEST_F(PackRecordsTest, ChunksFollowTheMemoryThereIs) {
  const Bytes image =
      FileImage(CodeFields(), Records(5000, [](uint32_t) { return false; }));
  // For example, 19,999 bytes round down to 19,968, which is 1,248 records, and 5,000 records then
  // take 5 reads. 1,000 bytes round down to 992, or 62 records, giving 81 reads. Above 32,768
  // bytes the buffer limit holds it at 2,048 records and 3 reads.
  struct Case {
    uint32_t largest_free;
    uint32_t reads;  // chunks of ⌊min(free, 32768) / 32⌋ x 32 / 16 records
  } cases[] = {{1 << 20, 3}, {32768, 3}, {19999, 5}, {1000, 81}, {47, 2500}};
  for (const Case& c : cases) {
    const uint16_t h = OpenImage(image);
    dos::seams::SetLargestFree(c.largest_free);
    const uint32_t reads = CallCount(Kind::kRead);
    ASSERT_EQ(Pack(h), 0);
    EXPECT_EQ(CallCount(Kind::kRead) - reads, c.reads) << c.largest_free;
    EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
    dos::seams::Reset();
    dos::seams::SetDate(kToday);
  }
}

TEST_F(PackRecordsTest, NoRoomForOneRecordIs8) {
  const Bytes image =
      FileImage(CodeFields(), Records(3, [](uint32_t) { return true; }));
  const uint16_t h = OpenImage(image);
  // 31 bytes round down to 0, so not one record fits and the pack ends before it allocates.
  dos::seams::SetLargestFree(31);
  EXPECT_EQ(Pack(h), ERR_NOT_ENOUGH_MEMORY);
  dos::seams::SetLargestFree(1 << 20);
  // Here the size computed is large enough and the allocation itself fails, the second way to the
  // same status.
  dos::seams::FailAllocNth(1, ERR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(Pack(h), ERR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), image);

  Bytes zero_length = image;  // a damaged header: records of 0 bytes
  // A record length of 0 makes the chunk size 0 instead of being divided by, so the pack is
  // refused before it can cut the file.
  dbf::Put16(zero_length.data() + 10, 0);
  const uint16_t z = OpenImage(zero_length, "ZERO.DBF");
  EXPECT_EQ(Pack(z), ERR_NOT_ENOUGH_MEMORY);
  // Adding a record of 0 bytes succeeds and raises the count in memory, but must write nothing: a
  // write of 0 bytes would cut the file.
  EXPECT_EQ(Add(z, Bytes(1)), 0);
  EXPECT_EQ(ReadFileBytes("ZERO.DBF"), zero_length);  // nothing cut
}

TEST_F(PackRecordsTest, AFileShorterThanItsCountIsAShortRead) {
  Bytes image =
      FileImage(CodeFields(), Records(300, [](uint32_t i) { return i % 2; }));
  // The header now claims 301 records, 4,816 bytes, where 300 records and the marker give 4,801.
  // The scan meets the short read before the commit begins, so file and count stay as they were.
  dbf::Put32(image.data() + 4, 301);
  const uint16_t h = OpenImage(image);
  EXPECT_EQ(Pack(h), ERR_SHORT_READ);
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), image);
  EXPECT_EQ(Stat(h).reccount, 301u);
  EXPECT_EQ(FilesIn("."), std::set<std::string>{"CODES.DBF"});
}

// The added records are counted in memory while the header on disk still says 3, so the pack must
// go by the handle's count of 6. Records 1 and 5 are deleted, which makes the former record 6
// number 4 and leaves no number 5.
TEST_F(PackRecordsTest, RecordsAddedSinceTheLastFlushArePacked) {
  const Bytes image =
      FileImage(CodeFields(), Records(3, [](uint32_t i) { return i == 1; }));
  const uint16_t h = OpenImage(image);
  ASSERT_EQ(Add(h, CodeRecord(4)), 0);
  ASSERT_EQ(Add(h, CodeRecord(5, 0x2A)), 0);
  ASSERT_EQ(Add(h, CodeRecord(6)), 0);
  ASSERT_EQ(Pack(h), 0);
  const Bytes expected =
      FileImage(CodeFields(),
                {CodeRecord(2), CodeRecord(3), CodeRecord(4), CodeRecord(6)});
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), PackedImage(expected, 4));
  Bytes record(16);
  ASSERT_EQ(Get(h, 4, &record), 0);
  EXPECT_EQ(record, CodeRecord(6));
  EXPECT_EQ(Get(h, 5, &record), ERR_BAD_RECORD_NUMBER);
}

TEST_F(PackRecordsTest, TheCopyLiesNextToTheFile) {
  std::filesystem::create_directory("SUB");
  const Bytes image =
      FileImage(CodeFields(), Records(10, [](uint32_t i) { return i == 3; }));
  WriteFileBytes("SUB/CODES.DBF", image);
  uint16_t h = 0;
  ASSERT_EQ(OpenData("SUB\\CODES.DBF", &h), 0);
  // The delete of the copy fails after the data file is complete, and its result is ignored. SUB
  // then holds two files, the data file and the copy, which shows that the copy was not made in
  // the current directory.
  dos::seams::FailNth(Kind::kDelete, 1, ERR_ACCESS_DENIED);
  ASSERT_EQ(Pack(h), 0);  // a copy that cannot be removed changes no result
  EXPECT_EQ(ReadFileBytes("SUB/CODES.DBF"), PackedImage(image, 10));
  EXPECT_EQ(FilesIn("SUB").size(), 2u);
  EXPECT_EQ(FilesIn("."), std::set<std::string>{"SUB"});
}

// Injected failures: every call of a kind that a pack makes fails in turn.
// The file must then hold its old bytes with the old state in memory (and
// the request failed), or exactly the packed result (and it succeeded), and
// the handle must go on working.
class PackFailureTest : public PackRecordsTest {
 protected:
  static constexpr uint32_t kOnDisk = 290;
  static constexpr uint32_t kCount = 300;  // 10 added since the last flush

  // Opens the test file; before gets the file's bytes as they are then.
  uint16_t Prepare(Bytes* before) {
    dos::seams::Reset();
    dos::seams::SetDate(kToday);
    std::filesystem::remove("CODES.DBF");
    // Deleted are the multiples of 3 and the whole stretch from 101 to 150, which crosses the
    // chunk border behind record 128: 133 in all, leaving 167. Record 1 must stay live and the
    // last is deleted, since CheckOutcome reads record 1 before and after packing.
    const std::vector<Bytes> records = Records(kCount, [](uint32_t i) {
      return i % 3 == 0 || (i > 100 && i < 150) || i == kCount;
    });
    const uint16_t h = OpenImage(FileImage(
        CodeFields(),
        std::vector<Bytes>(records.begin(), records.begin() + kOnDisk)));
    // These go through the handle, so the state is dirty and the count of 300 is in memory alone
    // when the pack starts.
    for (uint32_t i = kOnDisk; i < kCount; ++i)
      EXPECT_EQ(Add(h, records[i]), 0);
    *before = ReadFileBytes("CODES.DBF");
    dos::seams::SetLargestFree(512);  // chunks of 32 records
    return h;
  }

  Bytes Packed(const Bytes& before) {
    // The header in before still says 290; passing kCount makes PackedImage take in the ten added
    // records too.
    Bytes image = before;
    dbf::Put32(image.data() + 4, kCount);
    return PackedImage(image, kCount);
  }

  // Calls of kind that an undisturbed pack makes.
  uint32_t CallsOfAPack(Kind kind) {
    Bytes before;
    const uint16_t h = Prepare(&before);
    // Taken after Prepare, and subtracted before the close, so that the opening, the adds and the
    // close are not counted as calls of the pack.
    const uint32_t start = CallCount(kind);
    EXPECT_EQ(Pack(h), 0);
    EXPECT_EQ(ReadFileBytes("CODES.DBF"), Packed(before));
    const uint32_t calls = CallCount(kind) - start;
    EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
    return calls;
  }

  // Checks the file and the handle after a pack that met a failure.
  void CheckOutcome(uint16_t h, uint16_t status, const Bytes& before,
                    const std::string& what) {
    // Read before the handle is used again, because the add and second pack below change the file.
    const Bytes after = ReadFileBytes("CODES.DBF");
    const Bytes packed = Packed(before);
    const StatDataPack s = Stat(h);
    // A failed pack must not have flushed anything: the count is still 300 and the state still
    // dirty from the ten adds.
    if (status != 0) {
      EXPECT_EQ(after, before) << what << ": status " << status;
      EXPECT_EQ(s.reccount, kCount) << what;
      EXPECT_EQ(s.dirty, 1) << what;
    } else {
      EXPECT_EQ(after, packed) << what;
      EXPECT_EQ(s.reccount, dbf::RecordCount(packed.data())) << what;
      EXPECT_EQ(s.dirty, 0) << what;
    }
    // The same handle goes on: read, add, pack again, close.
    Bytes record(16);
    // Record 1 is live and comes first, so it keeps its number whether or not the pack succeeded.
    EXPECT_EQ(Get(h, 1, &record), 0) << what;
    EXPECT_EQ(record, CodeRecord(1)) << what;
    uint32_t recno = 0;
    EXPECT_EQ(Add(h, CodeRecord(999), &recno), 0) << what;
    // After a failure this pack does the whole job; after a success it has just the new record to
    // take in. Both ways end in the same file.
    EXPECT_EQ(Pack(h), 0) << what;
    // The expected file is the packed one with its marker moved behind the added record, and a
    // count of 167 + 1 = 168.
    Bytes final_image(packed.begin(), packed.end() - 1);
    const Bytes added = CodeRecord(999);
    final_image.insert(final_image.end(), added.begin(), added.end());
    final_image.push_back(dbf::kEndOfFile);
    dbf::Put32(final_image.data() + 4, dbf::RecordCount(packed.data()) + 1);
    EXPECT_EQ(ReadFileBytes("CODES.DBF"), final_image) << what;
    EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0) << what;
  }
};

TEST_F(PackFailureTest, EveryCallMayFail) {
  struct Case {
    Kind kind;
    uint16_t status;
  } cases[] = {{Kind::kRead, ERR_READ_FAULT},
               {Kind::kWrite, ERR_WRITE_FAULT},
               {Kind::kSeek, ERR_SEEK_ERROR},
               {Kind::kOpen, ERR_TOO_MANY_OPEN_FILES},
               {Kind::kCreate, ERR_ACCESS_DENIED},
               {Kind::kClose, ERR_INVALID_HANDLE},
               {Kind::kDelete, ERR_ACCESS_DENIED}};
  for (const Case& c : cases) {
    const uint32_t calls = CallsOfAPack(c.kind);
    if (c.kind == Kind::kRead || c.kind == Kind::kWrite) {
      // Guards against a loop that tests too little: 300 records at 32 per chunk take 10 reads,
      // and copying the tail back adds more.
      EXPECT_GT(calls, 10u);
    }
    for (uint32_t k = 1; k <= calls; ++k) {
      Bytes before;
      const uint16_t h = Prepare(&before);
      dos::seams::FailNth(c.kind, k, c.status);
      const uint16_t status = Pack(h);
      const std::string what = "kind " +
                               std::to_string(static_cast<int>(c.kind)) +
                               " call " + std::to_string(k);
      // Success is allowed, since the commit is tried a second time and a failed delete of the
      // copy is ignored. A failure must report the injected status and no other.
      if (status != 0) {
        EXPECT_EQ(status, c.status) << what;
      }
      CheckOutcome(h, status, before, what);
      // A failed delete or close may leave the copy behind, so those two kinds are left out. For
      // the others the directory is checked after the second pack in CheckOutcome.
      if (c.kind != Kind::kDelete && c.kind != Kind::kClose) {
        EXPECT_EQ(FilesIn("."), std::set<std::string>{"CODES.DBF"}) << what;
      }
    }
  }
}

// A write that stops part of the way damages just the copy during the scan. In the commit it can
// leave the data file half written, and the second attempt then starts over from the beginning of
// the tail.
TEST_F(PackFailureTest, EveryWriteMayBeShort) {
  const uint32_t calls = CallsOfAPack(Kind::kWrite);
  for (uint32_t k = 1; k <= calls; ++k) {
    Bytes before;
    const uint16_t h = Prepare(&before);
    dos::seams::ShortWriteNth(k, 7);
    const uint16_t status = Pack(h);
    if (status != 0) {
      EXPECT_EQ(status, ERR_SHORT_WRITE) << k;
    }
    CheckOutcome(h, status, before, "short write " + std::to_string(k));
    EXPECT_EQ(FilesIn("."), std::set<std::string>{"CODES.DBF"}) << k;
  }
}

// Two failures in a row: the pack and its second try both fail after the
// data file began to change. The copy stays, and the next open of the file
// carries the pack on to exactly the packed result; a pack that failed
// before the file changed leaves no copy and the old bytes.
TEST_F(PackFailureTest, APackThatFailsTwiceIsCarriedOnByTheNextOpen) {
  const uint32_t calls = CallsOfAPack(Kind::kWrite);
  uint32_t carried_on = 0;
  for (uint32_t k = 1; k <= calls; ++k) {
    for (uint32_t later = 1; later <= 3; ++later) {
      const std::string what =
          "write " + std::to_string(k) + " then " + std::to_string(k + later);
      Bytes before;
      const uint16_t h = Prepare(&before);
      dos::seams::FailNth(Kind::kWrite, k, ERR_WRITE_FAULT);
      dos::seams::ShortWriteNth(k + later, 3);
      const uint16_t status = Pack(h);
      dos::seams::Reset();
      dos::seams::SetDate(kToday);
      const bool copy_left = testing_support::FileExists("CODES.DBF-pack");
      EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0) << what;
      uint16_t again = 0;
      ASSERT_EQ(OpenData("CODES.DBF", &again), 0) << what;
      EXPECT_EQ(FilesIn("."), std::set<std::string>{"CODES.DBF"}) << what;
      if (copy_left) {
        EXPECT_NE(status, 0) << what;
        EXPECT_EQ(ReadFileBytes("CODES.DBF"), Packed(before)) << what;
        ++carried_on;
      } else if (status != 0) {
        EXPECT_EQ(Stat(again).reccount, kCount) << what;
      }
      EXPECT_EQ(OnHandle(OP_CLOSE_DATA, again), 0) << what;
    }
  }
  EXPECT_GT(carried_on, calls);
}

// A copy that holds no sound progress (damaged, or cut short before its
// first progress was whole) says the data file was never touched: the open
// deletes it and leaves the file as it is.
TEST_F(PackRecordsTest, ACopyWithNoSoundProgressIsDeleted) {
  const Bytes image = FileImage(
      CodeFields(), Records(50, [](uint32_t i) { return i % 2 == 0; }));
  // The copy of a pack that kept record 1 and moves on from record 2.
  Bytes sound(128, 0);
  const char magic[] = "LAIPACK2";
  std::copy(magic, magic + 8, sound.begin());
  dbf::Put32(sound.data() + 8, 16);             // record length
  dbf::Put32(sound.data() + 12, 97);            // header length
  dbf::Put32(sound.data() + 16, 97 + 50 * 16);  // end
  std::copy(image.begin(), image.begin() + 32, sound.begin() + 20);
  const uint32_t slot[6] = {1, 97 + 16, 97 + 16, 1, 0, 1};
  for (uint32_t i = 0; i < 6; ++i)
    dbf::Put32(sound.data() + 96 + 4 * i, slot[i]);  // slot 1 holds 1
  struct Case {
    const char* what;
    Bytes copy;
  };
  Bytes torn = sound;
  dbf::Put32(torn.data() + 96 + 20, 0);  // its second number never came
  Bytes in_slot_0 = sound;               // sequence 1 belongs in slot 1
  std::copy(sound.begin() + 96, sound.begin() + 120, in_slot_0.begin() + 64);
  std::fill(in_slot_0.begin() + 96, in_slot_0.end(), 0);
  Bytes past_end = sound;
  dbf::Put32(past_end.data() + 96 + 4, 97 + 51 * 16);
  Bytes write_ahead = sound;
  dbf::Put32(write_ahead.data() + 96 + 8, 97 + 32);
  const Case cases[] = {{"torn", torn},
                        {"wrong slot", in_slot_0},
                        {"read past the end", past_end},
                        {"write ahead of read", write_ahead},
                        {"cut short", Bytes(sound.begin(), sound.begin() + 90)},
                        {"old layout", Bytes(64, 'P')}};
  for (const Case& c : cases) {
    WriteFileBytes("CODES.DBF", image);
    WriteFileBytes("CODES.DBF-pack", c.copy);
    uint16_t h = 0;
    ASSERT_EQ(OpenData("CODES.DBF", &h), 0) << c.what;
    EXPECT_EQ(ReadFileBytes("CODES.DBF"), image) << c.what;
    EXPECT_EQ(FilesIn("."), std::set<std::string>{"CODES.DBF"}) << c.what;
    EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0) << c.what;
  }
  // The sound copy itself is carried on: record 2 on, packed.
  WriteFileBytes("CODES.DBF", image);
  WriteFileBytes("CODES.DBF-pack", sound);
  uint16_t h = 0;
  ASSERT_EQ(OpenData("CODES.DBF", &h), 0);
  Bytes packed = PackedImage(image, 50);
  Bytes got = ReadFileBytes("CODES.DBF");
  ASSERT_EQ(got.size(), packed.size());
  std::copy(image.begin() + 1, image.begin() + 4, packed.begin() + 1);  // date
  EXPECT_EQ(got, packed);
  EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0);
}

// A copy of the previous layout, as a pack of an older build wrote it
// before it touched image: the packed tail (the live records from the first
// deleted one on) from byte 64, then the plan and the packed header, last
// the magic and the complete mark.
Bytes OldLayoutCopy(const Bytes& image, uint32_t count) {
  const Bytes packed = PackedImage(image, count);
  const uint32_t header_length = dbf::HeaderLength(image.data());
  const uint32_t length = dbf::RecordLength(image.data());
  uint32_t first_deleted = 0;
  while (image[header_length + first_deleted * length] != dbf::kDeletedTag)
    ++first_deleted;
  const uint32_t tail_offset = header_length + first_deleted * length;
  const uint32_t end = static_cast<uint32_t>(packed.size() - 1);
  Bytes copy(64, 0);
  const char magic[] = "LAIPACK1";
  std::copy(magic, magic + 8, copy.begin());
  dbf::Put32(copy.data() + 8, 1);
  dbf::Put32(copy.data() + 12, tail_offset);
  dbf::Put32(copy.data() + 16, end - tail_offset);
  dbf::Put32(copy.data() + 20, end);
  std::copy(packed.begin(), packed.begin() + 32, copy.begin() + 24);
  copy.insert(copy.end(), packed.begin() + tail_offset, packed.end() - 1);
  return copy;
}

// A pack of an older build killed while it copied its tail back left a
// complete copy: the open finishes it to exactly the packed file, from any
// point of the copying back, for reading or writing. A copy without its
// mark (the data file was not touched yet), or a damaged one, is deleted
// with the data file as it is.
TEST_F(PackRecordsTest, ACompleteCopyOfThePreviousLayoutIsFinished) {
  constexpr uint32_t kCount = 600;  // a tail of several 4096-byte pieces
  const Bytes image = FileImage(
      CodeFields(), Records(kCount, [](uint32_t i) { return i % 3 == 0; }));
  const Bytes packed = PackedImage(image, kCount);
  const Bytes complete = OldLayoutCopy(image, kCount);
  const uint32_t tail_offset = dbf::Get32(complete.data() + 12);
  const size_t tail = complete.size() - 64;
  // The data file with the first bytes of the tail copied back.
  auto copied_back = [&](size_t bytes) {
    Bytes data = image;
    std::copy(complete.begin() + 64, complete.begin() + 64 + bytes,
              data.begin() + tail_offset);
    return data;
  };
  Bytes cut = copied_back(tail);  // cut, its header not yet written
  cut.resize(packed.size() - 1);
  Bytes scanning(64, 0);  // the tail being written, nothing else yet
  scanning.insert(scanning.end(), complete.begin() + 64,
                  complete.begin() + 64 + tail / 2);
  Bytes unmarked = complete;  // the plan written, not yet the mark
  std::fill(unmarked.begin(), unmarked.begin() + 12, 0);
  Bytes discarded = complete;  // done, its mark cleared, not deleted
  dbf::Put32(discarded.data() + 8, 0);
  Bytes bad_magic = complete;
  bad_magic[7] = '3';
  Bytes bad_plan = complete;  // a tail that stops short of the end
  dbf::Put32(bad_plan.data() + 16, static_cast<uint32_t>(tail) - 16);
  Bytes bad_count = complete;  // a header whose records end elsewhere
  dbf::Put32(bad_count.data() + 24 + 4, kCount);
  const Bytes half = copied_back(tail / 2);
  struct Case {
    const char* what;
    const Bytes& data;
    const Bytes& copy;
    uint8_t mode;
    bool finished;
  };
  const Case cases[] = {
      {"nothing copied back", image, complete, 0x42, true},
      {"half copied back", half, complete, 0x42, true},
      {"half copied back, opened to read", half, complete, 0x40, true},
      {"cut", cut, complete, 0x42, true},
      {"finished, copy not deleted", packed, complete, 0x42, true},
      {"tail being written", image, scanning, 0x42, false},
      {"plan written, no mark", image, unmarked, 0x42, false},
      {"mark cleared", packed, discarded, 0x42, false},
      {"damaged magic", half, bad_magic, 0x42, false},
      {"damaged plan", half, bad_plan, 0x42, false},
      {"damaged header", half, bad_count, 0x42, false},
  };
  for (const Case& c : cases) {
    WriteFileBytes("CODES.DBF", c.data);
    WriteFileBytes("CODES.DBF-pack", c.copy);
    const Bytes& expected = c.finished ? packed : c.data;
    uint16_t h = 0;
    ASSERT_EQ(OpenData("CODES.DBF", &h, c.mode), 0) << c.what;
    EXPECT_EQ(ReadFileBytes("CODES.DBF"), expected) << c.what;
    EXPECT_EQ(Stat(h).reccount, dbf::RecordCount(expected.data())) << c.what;
    EXPECT_EQ(FilesIn("."), std::set<std::string>{"CODES.DBF"}) << c.what;
    EXPECT_EQ(OnHandle(OP_CLOSE_DATA, h), 0) << c.what;
  }
}

// Records another program holds locked are found before anything moves,
// even in a later chunk: 33, the file as it was, no copy.
TEST_F(PackRecordsTest, ALockedRecordStopsThePackBeforeAnythingMoves) {
  const Bytes image =
      FileImage(CodeFields(), Records(100, [](uint32_t i) { return i % 3; }));
  const uint16_t h = OpenImage(image);
  uint16_t other = 0;
  ASSERT_EQ(dos::Open("CODES.DBF", 0x42, &other), 0);
  const uint32_t record_80 = 97 + 79 * 16;
  ASSERT_EQ(dos::LockRegion(other, record_80, 16), 0);
  dos::seams::SetLargestFree(512);  // chunks of 32 records
  EXPECT_EQ(Pack(h), ERR_LOCK_VIOLATION);
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), image);
  EXPECT_EQ(FilesIn("."), std::set<std::string>{"CODES.DBF"});
  ASSERT_EQ(dos::UnlockRegion(other, record_80, 16), 0);
  ASSERT_EQ(dos::Close(other), 0);
  EXPECT_EQ(Pack(h), 0);
  EXPECT_EQ(ReadFileBytes("CODES.DBF"), PackedImage(image, 100));
}

}  // namespace
