// The test seams: counting calls, failing the n-th one, short writes.
#include <array>

#include "platform/dos/dos_test_support.h"

namespace {

using dos::seams::Call;
using dos_testing::DosTest;

// These tests drive the seams through the ordinary DOS calls and then look at three things: the
// status returned, the call counter, and what is really in the files afterwards. The last matters
// most, because a failed call must leave no trace. Targets count from the moment they are set, so
// the place of each FailNth or ShortWriteNth among the calls decides which one is hit.
class DosSeamsTest : public DosTest {};

TEST_F(DosSeamsTest, TheNthCallOfAKindFailsAndDoesNothing) {
  WriteFile("W.DAT", "");
  const uint16_t h = OpenOrFail("W.DAT", 0x42);
  uint32_t n = 0;
  ASSERT_EQ(dos::Write(h, "a", 1, &n), 0);
  const uint32_t before = dos::seams::CallCount(Call::kWrite);
  EXPECT_EQ(before, 1u);
  // One write is already counted, so the target becomes 3: "b" is the second write and passes, "c"
  // is the third and fails. WriteAt shares the counter with Write.
  dos::seams::FailNth(Call::kWrite, 2, 29);
  EXPECT_EQ(dos::Write(h, "b", 1, &n), 0);
  EXPECT_EQ(dos::WriteAt(h, 0, "c", 1, &n), 29);
  // The write before left 1 in n, so 0 shows that the failed call set the count itself.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dos::LastError().code, 29);
  EXPECT_EQ(dos::Write(h, "d", 1, &n), 0);  // only the one
  // The refused call is counted as well: b, c and d make three.
  EXPECT_EQ(dos::seams::CallCount(Call::kWrite), before + 3);
  ASSERT_EQ(dos::Close(h), 0);
  EXPECT_EQ(ReadFile("W.DAT"), "abd");  // the failed write changed nothing
}

TEST_F(DosSeamsTest, EveryKindCanBeFailed) {
  WriteFile("K.DAT", "kkkk");
  ASSERT_EQ(dos::MakeDir("DIR"), 0);
  const uint16_t h = OpenOrFail("K.DAT", 0x42);
  uint32_t n = 0;
  char buffer[4];
  struct Case {
    Call kind;
    dos::Status (*call)(uint16_t handle);
  } cases[] = {
      {Call::kOpen,
       [](uint16_t) {
         uint16_t x;
         return dos::Open("K.DAT", 0x42, &x);
       }},
      {Call::kCreate, [](uint16_t) { return dos::CreateNew("NEW"); }},
      {Call::kCreate,
       [](uint16_t) {
         char path[32] = "DIR/";
         return dos::CreateUnique(path, sizeof path);
       }},
      {Call::kSeek,
       [](uint16_t handle) {
         uint32_t p;
         return dos::Seek(handle, 0, 1, &p);
       }},
      {Call::kRead,
       [](uint16_t handle) {
         char b[2];
         uint32_t r;
         return dos::Read(handle, b, 2, &r);
       }},
      {Call::kWrite,
       [](uint16_t handle) {
         uint32_t w;
         return dos::Write(handle, "z", 1, &w);
       }},
      {Call::kDelete, [](uint16_t) { return dos::Delete("K.DAT"); }},
      {Call::kRename, [](uint16_t) { return dos::Rename("K.DAT", "L.DAT"); }},
      {Call::kMakeDir, [](uint16_t) { return dos::MakeDir("DIR2"); }},
      {Call::kLock,
       [](uint16_t handle) { return dos::LockRegion(handle, 0, 1); }},
      {Call::kClose, [](uint16_t handle) { return dos::Close(handle); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // The count is read again for each row because kCreate has two rows and MakeDir was already
    // called during setup.
    const uint32_t count = dos::seams::CallCount(c.kind);
    dos::seams::FailNth(c.kind, 1, 31);
    EXPECT_EQ(c.call(h), 31);
    EXPECT_EQ(dos::seams::CallCount(c.kind), count + 1);
  }
  // Nothing was done by the failed calls.
  EXPECT_TRUE(std::filesystem::exists("K.DAT"));
  EXPECT_FALSE(std::filesystem::exists("NEW"));
  EXPECT_FALSE(std::filesystem::exists("DIR2"));
  EXPECT_TRUE(std::filesystem::is_empty("DIR"));
  // The refused Close must have left the handle usable, and the refused Seek, which asked for
  // offset 1, must not have moved the position.
  EXPECT_EQ(dos::Read(h, buffer, 4, &n), 0);  // still open, position 0
  EXPECT_EQ(std::string(buffer, n), "kkkk");
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosSeamsTest, AShortWriteStoresWhatItKeepsAndReportsTheCount) {
  WriteFile("F.DAT", "");
  const uint16_t h = OpenOrFail("F.DAT", 0x42);
  // The first write stores all 5 bytes; the second is asked for 6 and keeps 3. Its status is still
  // 0, so a caller notices the loss only by comparing counts.
  dos::seams::ShortWriteNth(2, 3);
  uint32_t n = 0;
  ASSERT_EQ(dos::Write(h, "12345", 5, &n), 0);
  EXPECT_EQ(n, 5u);
  ASSERT_EQ(dos::Write(h, "abcdef", 6, &n), 0);
  EXPECT_EQ(n, 3u);
  uint32_t position = 0;
  ASSERT_EQ(dos::Seek(h, 1, 0, &position), 0);
  // The position moves by the bytes stored, 5 + 3 = 8, so "XY" lands directly after "abc".
  EXPECT_EQ(position, 8u);
  ASSERT_EQ(dos::Write(h, "XY", 2, &n), 0);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(dos::Close(h), 0);
  EXPECT_EQ(ReadFile("F.DAT"), "12345abcXY");
}

TEST_F(DosSeamsTest, CountingAWholeOperationThenFailingEachCallInTurn) {
  // The way engine tests use the seams: run once to count, then fail each.
  auto operation = []() -> dos::Status {
    uint16_t h = 0;
    if (dos::Status s = dos::Open("O.DAT", 0x12, &h)) return s;
    uint32_t n = 0;
    dos::Status s = dos::WriteAt(h, 0, "one", 3, &n);
    if (s == 0) s = dos::WriteAt(h, 3, "two", 3, &n);
    // The close runs even after a failed write, so a failing round does not leak the handle; the
    // write's status takes precedence over the close's.
    const dos::Status closed = dos::Close(h);
    return s != 0 ? s : closed;
  };
  WriteFile("O.DAT", "");
  ASSERT_EQ(operation(), 0);
  const uint32_t writes = dos::seams::CallCount(Call::kWrite);
  EXPECT_EQ(writes, 2u);
  for (uint32_t i = 1; i <= writes; ++i) {
    SCOPED_TRACE(i);
    WriteFile("O.DAT", "");
    // With the counters back at 0, i is also the absolute number of the write that fails.
    dos::seams::Reset();
    dos::seams::FailNth(Call::kWrite, i, 29);
    EXPECT_EQ(operation(), 29);
    // With i = 1 the second write is skipped, so nothing is stored; with i = 2 the first has
    // already put "one" in the file.
    EXPECT_EQ(ReadFile("O.DAT"), i == 1 ? "" : "one");
  }
}

TEST_F(DosSeamsTest, ResetPutsTheMachineBack) {
  dos::seams::SetVersion(0x0314);
  dos::seams::SetLargestFree(100);
  dos::seams::SetEnhancedMode(false);
  dos::seams::FailNth(Call::kMakeDir, 1, 5);
  dos::seams::Reset();
  EXPECT_GE(dos::Version(), 0x031E);
  // The real figure depends on the machine's memory, so the test asks only that the cap of 100 is
  // gone.
  EXPECT_GT(dos::LargestFree(), 100u);
  EXPECT_TRUE(dos::EnhancedMode());
  // This would return 5 if the pending failure had survived the reset.
  EXPECT_EQ(dos::MakeDir("D"), 0);
  EXPECT_EQ(dos::seams::CallCount(Call::kMakeDir), 1u);
}

}  // namespace
