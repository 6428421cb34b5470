// ReadViewAt and WriteViewAt give what ReadAt and WriteAt give: the bytes,
// the count at the end of the file, the position, the statuses, the seams
// and the locks; and they follow the file as it grows or is cut short.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos_test_support.h"

namespace {

using dos_testing::DosTest;

class DosViewTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    hint_ = (std::filesystem::current_path() / "lock-hint").string();
    dos::seams::UseLockHintFile(hint_.c_str());
  }
  void TearDown() override {
    DosTest::TearDown();
    dos::seams::UseLockHintFile(nullptr);
  }
  // count bytes at offset through both reads, which must agree.
  std::string Both(uint16_t h, uint32_t offset, uint32_t count) {
    std::string a(count, '?'), b(count, '?');
    uint32_t got_a = 0, got_b = 0, position_a = 0, position_b = 0;
    EXPECT_EQ(dos::ReadAt(h, offset, a.data(), count, &got_a), 0);
    EXPECT_EQ(dos::Seek(h, 1, 0, &position_a), 0);
    EXPECT_EQ(dos::ReadViewAt(h, offset, b.data(), count, &got_b), 0);
    EXPECT_EQ(dos::Seek(h, 1, 0, &position_b), 0);
    EXPECT_EQ(got_b, got_a) << offset;
    EXPECT_EQ(position_b, position_a) << offset;
    a.resize(got_a);
    b.resize(got_b);
    EXPECT_EQ(b, a) << offset;
    return b;
  }

 private:
  std::string hint_;
};

std::string Pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i * 7 % 26);
  return s;
}

TEST_F(DosViewTest, ReadsWhatReadAtReads) {
  WriteFile("V.DAT", Pattern(10000));
  const uint16_t h = OpenOrFail("V.DAT", 0x42);
  struct Case {
    uint32_t offset, count;
  } cases[] = {{0, 512},     {512, 512}, {4000, 200},
               {9600, 512},  {9999, 10}, {10000, 5},
               {20000, 512}, {0, 0},     {0xFFFFFF00, 512}};
  for (const Case& c : cases) Both(h, c.offset, c.count);
}

TEST_F(DosViewTest, FollowsTheFileAsItGrowsAndShrinks) {
  WriteFile("V.DAT", Pattern(3 * 4096));
  const uint16_t h = OpenOrFail("V.DAT", 0x42);
  const uint16_t other = OpenOrFail("V.DAT", 0x42);
  EXPECT_EQ(Both(h, 8192, 512), Pattern(3 * 4096).substr(8192, 512));
  // Another open writes inside and beyond the end.
  uint32_t written = 0;
  ASSERT_EQ(dos::WriteAt(other, 100, "XYZ", 3, &written), 0);
  ASSERT_EQ(dos::WriteAt(other, 20000, "END", 3, &written), 0);
  EXPECT_EQ(Both(h, 100, 3), "XYZ");
  EXPECT_EQ(Both(h, 20000, 3), "END");
  // Another open cuts the file: the pages past the end read nothing.
  uint32_t position = 0;
  ASSERT_EQ(dos::Seek(other, 0, 4096, &position), 0);
  ASSERT_EQ(dos::Write(other, nullptr, 0, &written), 0);
  EXPECT_EQ(Both(h, 8192, 512), "");
  EXPECT_EQ(Both(h, 20000, 3), "");
  EXPECT_EQ(Both(h, 4000, 512).size(), 96u);
}

TEST_F(DosViewTest, SeamsStatusesAndLocksAreReadAtsOwn) {
  WriteFile("V.DAT", Pattern(2000));
  const uint16_t h = OpenOrFail("V.DAT", 0x42);
  char buffer[512];
  uint32_t got = 0;
  dos::seams::Reset();
  ASSERT_EQ(dos::ReadViewAt(h, 0, buffer, 512, &got), 0);
  EXPECT_EQ(dos::seams::CallCount(dos::seams::Call::kRead), 1u);
  dos::seams::FailNth(dos::seams::Call::kRead, 1, 30);
  EXPECT_EQ(dos::ReadViewAt(h, 0, buffer, 512, &got), 30);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(dos::ReadViewAt(h, 0, buffer, 512, &got), 0);
  EXPECT_EQ(dos::ReadViewAt(200, 0, buffer, 512, &got), 6);
  const uint16_t w = OpenOrFail("V.DAT", 0x41);
  EXPECT_EQ(dos::ReadViewAt(w, 0, buffer, 512, &got), 5);
  // A region another open holds locked cannot be read.
  ASSERT_EQ(dos::SetSharingRetry(0, 1), 0);
  ASSERT_EQ(dos::LockRegion(w, 600, 10), 0);
  EXPECT_EQ(dos::ReadViewAt(h, 512, buffer, 512, &got), 33);
  EXPECT_EQ(dos::ReadViewAt(h, 0, buffer, 512, &got), 0);
  ASSERT_EQ(dos::UnlockRegion(w, 600, 10), 0);
  EXPECT_EQ(dos::ReadViewAt(h, 512, buffer, 512, &got), 0);
}

// A handle number that is closed and given to another file reads that file.
TEST_F(DosViewTest, AClosedHandleForgetsItsView) {
  WriteFile("A.DAT", std::string(600, 'a'));
  WriteFile("B.DAT", std::string(600, 'b'));
  const uint16_t a = OpenOrFail("A.DAT", 0x40);
  char buffer[4] = {};
  uint32_t got = 0;
  ASSERT_EQ(dos::ReadViewAt(a, 0, buffer, 4, &got), 0);
  EXPECT_EQ(std::string(buffer, 4), "aaaa");
  ASSERT_EQ(dos::Close(a), 0);
  EXPECT_EQ(dos::ReadViewAt(a, 0, buffer, 4, &got), 6);
  const uint16_t b = OpenOrFail("B.DAT", 0x40);
  ASSERT_EQ(b, a);
  ASSERT_EQ(dos::ReadViewAt(b, 0, buffer, 4, &got), 0);
  EXPECT_EQ(std::string(buffer, 4), "bbbb");
}

TEST_F(DosViewTest, WritesLandWhereWriteAtPutsThem) {
  WriteFile("W.DAT", Pattern(3 * 4096));
  const uint16_t h = OpenOrFail("W.DAT", 0x42);
  const uint16_t other = OpenOrFail("W.DAT", 0x42);
  char buffer[8] = {};
  uint32_t got = 0, written = 0, position = 0;
  ASSERT_EQ(dos::ReadViewAt(h, 0, buffer, 8, &got), 0);  // the view exists
  // Inside the file: another open reads the bytes at once.
  ASSERT_EQ(dos::WriteViewAt(h, 5000, "inside", 6, &written), 0);
  EXPECT_EQ(written, 6u);
  ASSERT_EQ(dos::Seek(h, 1, 0, &position), 0);
  EXPECT_EQ(position, 5006u);
  ASSERT_EQ(dos::ReadAt(other, 5000, buffer, 6, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "inside");
  // Past the end: the file grows as with WriteAt, and reads follow.
  ASSERT_EQ(dos::WriteViewAt(h, 20000, "beyond", 6, &written), 0);
  EXPECT_EQ(ReadFile("W.DAT").size(), 20006u);
  EXPECT_EQ(Both(h, 20000, 6), "beyond");
  // Cut short by another open: a write past the new end extends the file
  // again instead of landing in the mapping only.
  ASSERT_EQ(dos::Seek(other, 0, 4096 + 512, &position), 0);
  ASSERT_EQ(dos::Write(other, nullptr, 0, &written), 0);
  ASSERT_EQ(dos::WriteViewAt(h, 5120, "again", 5, &written), 0);
  const std::string file = ReadFile("W.DAT");
  ASSERT_EQ(file.size(), 5125u);
  EXPECT_EQ(file.substr(5120), "again");
  EXPECT_EQ(file.substr(4608, 512), std::string(512, '\0'));  // a hole
}

// Another program cuts the file without this layer knowing; taking a lock,
// as programs that share a file do before they change it, makes the view
// ask the size again, so the next write past the new end extends the file.
TEST_F(DosViewTest, ALockMakesTheViewAskTheSizeAgain) {
  WriteFile("W.DAT", Pattern(3 * 4096));
  const uint16_t h = OpenOrFail("W.DAT", 0x42);
  char buffer[8] = {};
  uint32_t got = 0, written = 0;
  ASSERT_EQ(dos::ReadViewAt(h, 8192, buffer, 8, &got), 0);
  std::filesystem::resize_file("W.DAT", 4096 + 512);
  ASSERT_EQ(dos::LockRegion(h, 0, 1), 0);
  ASSERT_EQ(dos::WriteViewAt(h, 5120, "again", 5, &written), 0);
  ASSERT_EQ(dos::UnlockRegion(h, 0, 1), 0);
  EXPECT_EQ(ReadFile("W.DAT").size(), 5125u);
  EXPECT_EQ(Both(h, 5120, 5), "again");
}

// Another program cuts the file and takes no lock: the view still counts on
// the old size, and its copies meet pages that are gone. A write there goes
// to the system call, which extends the file; a read gives what the system
// call gives: the bytes that are left, nothing past the end, never a fault.
TEST_F(DosViewTest, PagesCutAwayBehindItsBackGoToTheSystemCall) {
  const std::string pattern = Pattern(4 * 4096);
  WriteFile("C.DAT", pattern);
  const uint16_t h = OpenOrFail("C.DAT", 0x42);
  char buffer[512] = {};
  uint32_t got = 0, written = 0;
  ASSERT_EQ(dos::ReadViewAt(h, 3 * 4096, buffer, 16, &got), 0);
  std::filesystem::resize_file("C.DAT", 4096 + 100);
  ASSERT_EQ(dos::WriteViewAt(h, 2 * 4096, "late", 4, &written), 0);
  EXPECT_EQ(written, 4u);
  std::string file = ReadFile("C.DAT");
  ASSERT_EQ(file.size(), 2 * 4096 + 4u);
  EXPECT_EQ(file.substr(2 * 4096), "late");
  EXPECT_EQ(file.substr(0, 4096 + 100), pattern.substr(0, 4096 + 100));
  // The view knows the new size again; a second cut behind its back.
  EXPECT_EQ(Both(h, 2 * 4096, 4), "late");
  std::filesystem::resize_file("C.DAT", 100);
  got = 7;
  EXPECT_EQ(dos::ReadViewAt(h, 2 * 4096, buffer, 4, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(Both(h, 0, 512), pattern.substr(0, 100));
  EXPECT_EQ(Both(h, 50, 10), pattern.substr(50, 10));
}

// Write system calls this process has made so far.
long long WriteCalls() {
  std::ifstream in("/proc/self/io");
  for (std::string key; in >> key;) {
    long long value = 0;
    in >> value;
    if (key == "syscw:") return value;
  }
  return -1;
}

// The view covers every offset a position can name: transfers far into a
// large file (here past 32 MiB and near 4 GiB) are copies, not system
// calls, so that their cost does not change as the file grows.
TEST_F(DosViewTest, ServesTheWholeFileHoweverLarge) {
  WriteFile("BIG.DAT", "");
  std::filesystem::resize_file("BIG.DAT", 0xFFFFF000ull);  // a file with a hole
  const uint16_t h = OpenOrFail("BIG.DAT", 0x42);
  if (dos::seams::IsRemote(h))
    GTEST_SKIP() << "asserts a local folder: a remote file is never mapped";
  char buffer[8] = {};
  uint32_t got = 0, written = 0;
  ASSERT_EQ(dos::ReadViewAt(h, 0, buffer, 8, &got), 0);  // the view exists
  const long long before = WriteCalls();
  ASSERT_GE(before, 0);
  for (uint32_t offset : {40u << 20, 1u << 30, 0xFFFFE000u}) {
    for (uint32_t i = 0; i < 100; ++i) {
      ASSERT_EQ(dos::WriteViewAt(h, offset + i * 16, "sixteen bytes...", 16,
                                 &written),
                0);
    }
  }
  EXPECT_LT(WriteCalls() - before, 10);
  for (uint32_t offset : {40u << 20, 1u << 30, 0xFFFFE000u}) {
    EXPECT_EQ(Both(h, offset + 99 * 16, 16), "sixteen bytes...");
  }
}

// A file that another program makes far longer after the view was made is
// served far past the view's first size too: transfers there become copies
// once a read has asked the size again.
TEST_F(DosViewTest, FollowsAFileThatGrowsFarPastItsFirstSize) {
  WriteFile("GROW.DAT", Pattern(100));
  const uint16_t h = OpenOrFail("GROW.DAT", 0x42);
  if (dos::seams::IsRemote(h))
    GTEST_SKIP() << "asserts a local folder: a remote file is never mapped";
  EXPECT_EQ(Both(h, 0, 100), Pattern(100));  // the view exists
  std::filesystem::resize_file("GROW.DAT", 3ull << 30);
  for (uint32_t offset : {200u << 20, 2u << 30}) {
    EXPECT_EQ(Both(h, offset, 16), std::string(16, '\0'));
    const long long before = WriteCalls();
    ASSERT_GE(before, 0);
    uint32_t written = 0;
    for (uint32_t i = 0; i < 100; ++i) {
      ASSERT_EQ(dos::WriteViewAt(h, offset + i * 16, "sixteen bytes...", 16,
                                 &written),
                0);
    }
    EXPECT_LT(WriteCalls() - before, 10);
    EXPECT_EQ(Both(h, offset + 99 * 16, 16), "sixteen bytes...");
  }
  EXPECT_EQ(Both(h, 0, 100), Pattern(100));
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosViewTest, WriteSeamsStatusesAndLocksAreWriteAtsOwn) {
  WriteFile("W.DAT", Pattern(2000));
  const uint16_t h = OpenOrFail("W.DAT", 0x42);
  char buffer[8] = {};
  uint32_t got = 0, written = 0;
  ASSERT_EQ(dos::ReadViewAt(h, 0, buffer, 8, &got), 0);
  dos::seams::Reset();
  ASSERT_EQ(dos::WriteViewAt(h, 0, "abc", 3, &written), 0);
  EXPECT_EQ(dos::seams::CallCount(dos::seams::Call::kWrite), 1u);
  dos::seams::FailNth(dos::seams::Call::kWrite, 1, 29);
  EXPECT_EQ(dos::WriteViewAt(h, 0, "xyz", 3, &written), 29);
  EXPECT_EQ(ReadFile("W.DAT").substr(0, 3), "abc");
  dos::seams::ShortWriteNth(1, 2);
  ASSERT_EQ(dos::WriteViewAt(h, 0, "xyz", 3, &written), 0);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(ReadFile("W.DAT").substr(0, 3), "xyc");
  EXPECT_EQ(dos::WriteViewAt(200, 0, "a", 1, &written), 6);
  const uint16_t r = OpenOrFail("W.DAT", 0x40);
  EXPECT_EQ(dos::WriteViewAt(r, 0, "a", 1, &written), 5);
  ASSERT_EQ(dos::SetSharingRetry(0, 1), 0);
  ASSERT_EQ(dos::LockRegion(r, 100, 10), 0);
  EXPECT_EQ(dos::WriteViewAt(h, 95, "0123456789", 10, &written), 33);
  EXPECT_EQ(ReadFile("W.DAT").substr(95, 10), Pattern(2000).substr(95, 10));
}

}  // namespace
