// Requests 80 to 88 within one process: a second open of the same files
// stands for the other program, since locks and sharing modes belong to the
// open, not to the program.
#include <chrono>
#include <cstring>
#include <string>

#include "engine/core/engine_state.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_seams.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"
#include "testing/lock_fixture.h"

namespace {

using namespace lock_testing;
using Kind = dos::seams::Call;
using dos::seams::CallCount;
using dos::seams::FailNth;
using testing_support::ReadFileBytes;

constexpr uint32_t kWholeLength = 0x7FFFFFFF;

class LockRequestTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(CreateFiles(), 0);
    ASSERT_EQ(a_.Open(), 0);
    ASSERT_EQ(b_.Open(), 0);
    // A refused access gives up at once unless a test asks for retries.
    ASSERT_EQ(SetRetries(0, 1), 0);
  }

  // Whether handle's whole file can be locked now (and unlocks it again):
  // false when another open holds a lock in it.
  static bool Lockable(uint16_t handle) {
    if (dos::LockRegion(handle, 0, kWholeLength) != 0) return false;
    EXPECT_EQ(dos::UnlockRegion(handle, 0, kWholeLength), 0);
    return true;
  }

  // Which of b's three files a's locks leave free to lock: unique index,
  // group index, data file.
  std::string FreeForB() {
    std::string free;
    free += Lockable(b_.unique) ? 'U' : '-';
    free += Lockable(b_.group) ? 'G' : '-';
    free += Lockable(b_.data) ? 'D' : '-';
    return free;
  }

  // Adds count records through the data handle of s and flushes its header.
  static void AddAndFlush(Program& s, int count) {
    for (int i = 0; i < count; ++i) {
      AccessPack p{};
      p.handle = s.data;
      Bytes r = Record(IdOf(9, i), "ZZ");
      p.recbuffer = r.data();
      ASSERT_EQ(Call(p, OP_ADD_RECORD), 0);
    }
    ASSERT_EQ(OnHandle(OP_FLUSH_DATA_HEADER, s.data), 0);
  }

  static uint32_t CountOnDisk() {
    const Bytes file = ReadFileBytes(kDataName);
    uint32_t count = 0;
    std::memcpy(&count, file.data() + 4, 4);
    return count;
  }

  static uint8_t DirtyOf(uint16_t data) {
    return testing_support::DataReport(data).dirty;
  }

  static uint8_t ChangedOf(uint16_t index) {
    return testing_support::IndexReport(index).changed;
  }

  Program a_;
  Program b_;
};

// ---- 84 and 85 --------------------------------------------------------------

TEST_F(LockRequestTest, WholeDataLockReloadsTheHeaderAndUnlockWritesIt) {
  AddAndFlush(b_, 2);
  EXPECT_EQ(RecordCountOf(a_.data), 0u);  // a works on the header it loaded
  ASSERT_EQ(DataLock(OP_LOCK_DATA, a_.data, 0), 0);
  EXPECT_EQ(RecordCountOf(a_.data), 2u);

  // The other program can neither lock nor read nor write the file now.
  EXPECT_EQ(DataLock(OP_LOCK_DATA, b_.data, 0), ERR_LOCK_VIOLATION);
  EXPECT_EQ(DataLock(OP_LOCK_DATA, b_.data, 2), ERR_LOCK_VIOLATION);
  Bytes record(kRecordLength);
  AccessPack get{};
  get.handle = b_.data;
  get.recno = 1;
  get.recbuffer = record.data();
  EXPECT_EQ(Call(get, OP_GET_RECORD), ERR_LOCK_VIOLATION);
  EXPECT_EQ(+get.stat, ERR_LOCK_VIOLATION);
  EXPECT_EQ(OnHandle(OP_READ_DATA_HEADER, b_.data), ERR_LOCK_VIOLATION);

  AccessPack add{};
  add.handle = a_.data;
  Bytes third = Record("THIRD", "AA");
  add.recbuffer = third.data();
  ASSERT_EQ(Call(add, OP_ADD_RECORD), 0);
  EXPECT_EQ(CountOnDisk(), 2u);
  EXPECT_EQ(DirtyOf(a_.data), 1);

  ASSERT_EQ(DataLock(OP_UNLOCK_DATA, a_.data, 0), 0);
  EXPECT_EQ(CountOnDisk(), 3u);
  EXPECT_EQ(DirtyOf(a_.data), 0);
  ASSERT_EQ(DataLock(OP_LOCK_DATA, b_.data, 0), 0);
  EXPECT_EQ(RecordCountOf(b_.data), 3u);
  get.recno = 3;
  ASSERT_EQ(Call(get, OP_GET_RECORD), 0);
  EXPECT_EQ(record, third);
  EXPECT_EQ(DataLock(OP_UNLOCK_DATA, b_.data, 0), 0);
}

TEST_F(LockRequestTest, IndexHandleLocksTheWholeDataFileOfTheIndex) {
  AddAndFlush(b_, 1);
  ASSERT_EQ(DataLock(OP_LOCK_DATA, a_.group, 0), 0);
  EXPECT_EQ(RecordCountOf(a_.data), 1u);
  EXPECT_EQ(FreeForB(), "UG-");
  // recno is not looked at for an index handle: the unlock names the same
  // whole-file range.
  ASSERT_EQ(DataLock(OP_UNLOCK_DATA, a_.group, 77), 0);
  EXPECT_EQ(FreeForB(), "UGD");
}

TEST_F(LockRequestTest, RecordLockCoversExactlyTheRecordsBytes) {
  AccessPack add{};
  add.handle = a_.data;
  Bytes r = Record("X", "Y");
  add.recbuffer = r.data();
  ASSERT_EQ(Call(add, OP_ADD_RECORD), 0);  // dirty, count 1 in memory only
  const uint32_t reads = CallCount(Kind::kRead);
  const uint32_t writes = CallCount(Kind::kWrite);

  ASSERT_EQ(DataLock(OP_LOCK_DATA, a_.data, 70000), 0);
  // Neither reloaded nor written: the header is left alone.
  EXPECT_EQ(CallCount(Kind::kRead), reads);
  EXPECT_EQ(CallCount(Kind::kWrite), writes);
  EXPECT_EQ(RecordCountOf(a_.data), 1u);
  EXPECT_EQ(DirtyOf(a_.data), 1);

  const uint32_t start = kHeaderLength + 69999u * kRecordLength;
  const struct {
    uint32_t offset;
    bool lockable;
  } bytes[] = {{start - 1, true},
               {start, false},
               {start + kRecordLength - 1, false},
               {start + kRecordLength, true}};
  for (const auto& c : bytes) {
    SCOPED_TRACE(c.offset);
    const dos::Status s = dos::LockRegion(b_.data, c.offset, 1);
    EXPECT_EQ(s, c.lockable ? 0 : ERR_LOCK_VIOLATION);
    if (s == 0) {
      EXPECT_EQ(dos::UnlockRegion(b_.data, c.offset, 1), 0);
    }
  }
  EXPECT_EQ(DataLock(OP_LOCK_DATA, b_.data, 69999), 0);
  EXPECT_EQ(DataLock(OP_LOCK_DATA, b_.data, 70001), 0);
  EXPECT_EQ(DataLock(OP_LOCK_DATA, b_.data, 70000), ERR_LOCK_VIOLATION);

  ASSERT_EQ(DataLock(OP_UNLOCK_DATA, a_.data, 70000), 0);
  EXPECT_EQ(CallCount(Kind::kWrite), writes);
  EXPECT_EQ(CountOnDisk(), 0u);
  EXPECT_EQ(DataLock(OP_LOCK_DATA, b_.data, 70000), 0);
}

TEST_F(LockRequestTest, RecordLocksAreExactAndTheirOwnersAlone) {
  const struct {
    const char* what;
    Program* who;
    uint16_t func;
    uint32_t recno;
    uint16_t status;
  } steps[] = {
      {"lock record 5", &a_, OP_LOCK_DATA, 5, 0},
      {"lock it again", &a_, OP_LOCK_DATA, 5, ERR_LOCK_VIOLATION},
      {"the whole file over it", &a_, OP_LOCK_DATA, 0, ERR_LOCK_VIOLATION},
      {"unlock a record not locked", &a_, OP_UNLOCK_DATA, 6,
       ERR_LOCK_VIOLATION},
      {"the other unlocks it", &b_, OP_UNLOCK_DATA, 5, ERR_LOCK_VIOLATION},
      {"the other locks it", &b_, OP_LOCK_DATA, 5, ERR_LOCK_VIOLATION},
      {"the other locks its neighbour", &b_, OP_LOCK_DATA, 6, 0},
      {"unlock record 5", &a_, OP_UNLOCK_DATA, 5, 0},
      {"unlock it again", &a_, OP_UNLOCK_DATA, 5, ERR_LOCK_VIOLATION},
      {"the other locks it now", &b_, OP_LOCK_DATA, 5, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    AccessPack p{};
    p.handle = s.who->data;
    p.recno = s.recno;
    EXPECT_EQ(Call(p, s.func), s.status);
    EXPECT_EQ(+p.stat, s.status);
  }
}

TEST_F(LockRequestTest, ARecordBeyondFourGigabytesIsRefusedNotWrappedRound) {
  // Record 390,451,572 would start at 97 + 390,451,571 * 11 = 2^32 + 82: a
  // 32-bit offset would wrap round onto bytes 82 to 92 of the header.
  for (uint32_t recno : {390451572u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(recno);
    EXPECT_EQ(DataLock(OP_LOCK_DATA, a_.data, recno), ERR_BAD_RECORD_NUMBER);
    EXPECT_EQ(DataLock(OP_UNLOCK_DATA, a_.data, recno), ERR_BAD_RECORD_NUMBER);
  }
  EXPECT_EQ(FreeForB(), "UGD");
  EXPECT_EQ(OnHandle(OP_READ_DATA_HEADER, b_.data), 0);
  // The last record that fits is locked as any other.
  const uint32_t last =
      (0xFFFFFFFFu - kHeaderLength - kRecordLength) / kRecordLength + 1;
  EXPECT_EQ(DataLock(OP_LOCK_DATA, a_.data, last), 0);
  EXPECT_EQ(DataLock(OP_UNLOCK_DATA, a_.data, last), 0);
}

TEST_F(LockRequestTest, DataLockStatusesOfBadHandles) {
  const struct {
    uint16_t handle;
    uint16_t status;
  } cases[] = {{200, ERR_HANDLE_NOT_OPEN}, {4000, ERR_HANDLE_NOT_OPEN}};
  for (const auto& c : cases) {
    for (uint16_t func : {OP_LOCK_DATA, OP_UNLOCK_DATA}) {
      EXPECT_EQ(DataLock(func, c.handle, 0), c.status) << func;
    }
  }
  // An index whose data file was closed names no data file.
  ASSERT_EQ(OnHandle(OP_CLOSE_DATA, a_.data), 0);
  EXPECT_EQ(DataLock(OP_LOCK_DATA, a_.unique, 0), ERR_HANDLE_NOT_OPEN);
  EXPECT_EQ(FreeForB(), "UGD");
  a_.data = 0xFFFF;
}

TEST_F(LockRequestTest, WholeLockUndoneWhenTheReloadFails) {
  FailNth(Kind::kRead, 1, ERR_READ_FAULT);
  EXPECT_EQ(DataLock(OP_LOCK_DATA, a_.data, 0), ERR_READ_FAULT);
  EXPECT_EQ(FreeForB(), "UGD");
}

TEST_F(LockRequestTest, WholeUnlockKeepsTheLockWhenTheFlushFails) {
  ASSERT_EQ(DataLock(OP_LOCK_DATA, a_.data, 0), 0);
  AccessPack add{};
  add.handle = a_.data;
  Bytes r = Record("X", "Y");
  add.recbuffer = r.data();
  ASSERT_EQ(Call(add, OP_ADD_RECORD), 0);
  FailNth(Kind::kWrite, 1, ERR_WRITE_FAULT);
  EXPECT_EQ(DataLock(OP_UNLOCK_DATA, a_.data, 0), ERR_WRITE_FAULT);
  EXPECT_EQ(DirtyOf(a_.data), 1);
  EXPECT_EQ(FreeForB(), "UG-");
  ASSERT_EQ(DataLock(OP_UNLOCK_DATA, a_.data, 0), 0);
  EXPECT_EQ(CountOnDisk(), 1u);
  EXPECT_EQ(FreeForB(), "UGD");
}

// ---- 80 to 83 ---------------------------------------------------------------

TEST_F(LockRequestTest, LockAllHoldsTheChainAndItsDataFileUntilUnlockAll) {
  ASSERT_EQ(a_.Chained(OP_LOCK), 0);
  EXPECT_EQ(+a_.chain[0].stat, 0);
  EXPECT_EQ(+a_.chain[1].stat, 0);
  EXPECT_EQ(FreeForB(), "---");
  ASSERT_EQ(a_.Chained(OP_UNLOCK), 0);
  EXPECT_EQ(FreeForB(), "UGD");

  ASSERT_EQ(a_.Chained(OP_LOCK_INDEX), 0);
  EXPECT_EQ(FreeForB(), "--D");
  ASSERT_EQ(a_.Chained(OP_UNLOCK_INDEX), 0);
  EXPECT_EQ(FreeForB(), "UGD");
}

TEST_F(LockRequestTest, LockingReloadsWhatAnotherProgramStoredAndUnlockWrote) {
  ASSERT_EQ(b_.Chained(OP_LOCK), 0);
  EXPECT_EQ(a_.Chained(OP_LOCK), 1);
  EXPECT_EQ(+a_.chain[0].stat, ERR_LOCK_VIOLATION);
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(b_.Insert(Record(IdOf(1, 40 - i), i % 2 ? "OD" : "EV")), 0);
  }
  EXPECT_EQ(ChangedOf(b_.unique), 1);
  ASSERT_EQ(b_.Chained(OP_UNLOCK), 0);
  EXPECT_EQ(ChangedOf(b_.unique), 0);
  EXPECT_EQ(ChangedOf(b_.group), 0);
  EXPECT_EQ(DirtyOf(b_.data), 0);

  // Until it locks, a works on the headers it loaded at open.
  EXPECT_EQ(KeyCountOf(a_.unique), 0u);
  EXPECT_EQ(RecordCountOf(a_.data), 0u);
  ASSERT_EQ(a_.Chained(OP_LOCK), 0);
  EXPECT_EQ(KeyCountOf(a_.unique), 40u);
  EXPECT_EQ(KeyCountOf(a_.group), 40u);
  EXPECT_EQ(RecordCountOf(a_.data), 40u);
  const Walk unique = WalkIndex(a_.unique, 8, true);
  EXPECT_EQ(unique.status, 0);
  EXPECT_EQ(unique.keys, 40u);
  EXPECT_TRUE(unique.ordered);
  // The first ID in order is writer 1's record 1, added last.
  ASSERT_FALSE(unique.recnos.empty());
  EXPECT_EQ(unique.recnos.front(), 40u);
  const Walk group = WalkIndex(a_.group, 4);
  EXPECT_EQ(group.keys, 40u);
  EXPECT_TRUE(group.ordered);

  // a adds one more; b sees it after its own lock.
  ASSERT_EQ(a_.Insert(Record("LAST", "EV")), 0);
  ASSERT_EQ(a_.Chained(OP_UNLOCK), 0);
  ASSERT_EQ(b_.Chained(OP_LOCK), 0);
  EXPECT_EQ(KeyCountOf(b_.group), 41u);
  EXPECT_EQ(RecordCountOf(b_.data), 41u);
  EXPECT_EQ(WalkIndex(b_.group, 4).keys, 41u);
  ASSERT_EQ(b_.Chained(OP_UNLOCK), 0);
}

// a's last store leaves its position in the only leaf; b's stores split that
// leaf many times over. a's next store, after its lock, goes by the tree b
// left, not by the leaf a held.
TEST_F(LockRequestTest, AStoreAfterAnotherProgramsSplitsGoesByTheirTree) {
  ASSERT_EQ(a_.Chained(OP_LOCK), 0);
  for (uint32_t n = 1; n <= 10; ++n)
    ASSERT_EQ(a_.Insert(Record(IdOf(0, n), "A")), 0);
  ASSERT_EQ(a_.Chained(OP_UNLOCK), 0);
  ASSERT_EQ(b_.Chained(OP_LOCK), 0);
  for (uint32_t n = 11; n <= 300; ++n)
    ASSERT_EQ(b_.Insert(Record(IdOf(0, n), "B")), 0);
  ASSERT_EQ(b_.Chained(OP_UNLOCK), 0);
  ASSERT_EQ(a_.Chained(OP_LOCK), 0);
  ASSERT_EQ(a_.Insert(Record(IdOf(0, 301), "A")), 0);
  EXPECT_EQ(a_.Insert(Record(IdOf(0, 300), "A")), 1);
  EXPECT_EQ(+a_.chain[0].stat, ERR_KEY_EXISTS);
  ASSERT_EQ(a_.Chained(OP_UNLOCK), 0);
  const Walk unique = WalkIndex(a_.unique, 8, true);
  EXPECT_EQ(unique.status, 0);
  EXPECT_EQ(unique.keys, 301u);
  EXPECT_TRUE(unique.ordered);
}

TEST_F(LockRequestTest, LockIndexChainStopsAtADataHandleAndUndoes) {
  AccessPack packs[3]{};
  const uint16_t handles[] = {a_.unique, a_.data, a_.group};
  for (int i = 0; i < 3; ++i) {
    packs[i].handle = handles[i];
    packs[i].stat = 0xBEEF;
    packs[i].nextpack = i < 2 ? &packs[i + 1] : nullptr;
  }
  EXPECT_EQ(Call(packs[0], OP_LOCK_INDEX), 2);
  EXPECT_EQ(+packs[0].stat, 0);
  EXPECT_EQ(+packs[1].stat, ERR_WRONG_FILE_KIND);
  EXPECT_EQ(+packs[2].stat, 0xBEEF);  // packs after the failure are untouched
  EXPECT_EQ(FreeForB(), "UGD");

  packs[1].handle = 250;
  EXPECT_EQ(Call(packs[0], OP_LOCK), 2);
  EXPECT_EQ(+packs[1].stat, ERR_HANDLE_NOT_OPEN);
  EXPECT_EQ(FreeForB(), "UGD");
}

TEST_F(LockRequestTest, LockAllWhenAnotherHoldsTheDataFile) {
  ASSERT_EQ(DataLock(OP_LOCK_DATA, b_.data, 0), 0);
  EXPECT_EQ(a_.Chained(OP_LOCK), 3);
  EXPECT_EQ(+a_.chain[0].stat, ERR_LOCK_VIOLATION);
  EXPECT_EQ(+a_.chain[1].stat, 0);
  // No index file of the chain stayed locked.
  EXPECT_EQ(b_.Chained(OP_LOCK_INDEX), 0);
  ASSERT_EQ(b_.Chained(OP_UNLOCK_INDEX), 0);
  // Request 82 does not touch the data file.
  EXPECT_EQ(a_.Chained(OP_LOCK_INDEX), 0);
  ASSERT_EQ(a_.Chained(OP_UNLOCK_INDEX), 0);
}

// The order of request 80 over the chain unique, group: lock each index,
// look at its journal and reload it in turn, then lock and reload the data
// file. Failing each of these calls in turn shows the order, the pack blamed
// and the undo: afterwards no file of the chain is held.
TEST_F(LockRequestTest, LockAllFailingAtEachStepUndoesWhatItTook) {
  const struct {
    const char* what;
    Kind kind;
    uint32_t nth;
    uint16_t result;
    int blamed;           // pack whose stat holds the status
    uint32_t lock_calls;  // locks and unlocks made
    uint32_t reads;       // journal looks and header reloads made
  } cases[] = {
      {"lock of the unique index", Kind::kLock, 1, 1, 0, 1, 0},
      {"journal of the unique index", Kind::kRead, 1, 1, 0, 2, 1},
      {"reload of the unique index", Kind::kRead, 2, 1, 0, 2, 2},
      {"lock of the group index", Kind::kLock, 2, 2, 1, 3, 2},
      {"journal of the group index", Kind::kRead, 3, 2, 1, 4, 3},
      {"reload of the group index", Kind::kRead, 4, 2, 1, 4, 4},
      {"lock of the data file", Kind::kLock, 3, 3, 0, 5, 4},
      {"unit journal of the data file", Kind::kRead, 5, 3, 0, 6, 5},
      {"reload of the data file", Kind::kRead, 6, 3, 0, 6, 6},
      {"nothing", Kind::kLock, 0, 0, -1, 3, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const dos::Status failure =
        c.kind == Kind::kLock ? ERR_LOCK_VIOLATION : ERR_READ_FAULT;
    FailNth(c.kind, c.nth, failure);
    const uint32_t locks = CallCount(Kind::kLock);
    const uint32_t reads = CallCount(Kind::kRead);
    EXPECT_EQ(a_.Chained(OP_LOCK), c.result);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(+a_.chain[i].stat, i == c.blamed ? failure : 0) << i;
    }
    EXPECT_EQ(CallCount(Kind::kLock) - locks, c.lock_calls);
    EXPECT_EQ(CallCount(Kind::kRead) - reads, c.reads);
    EXPECT_EQ(FreeForB(), c.result == 0 ? "---" : "UGD");
    if (c.result == 0) {
      ASSERT_EQ(a_.Chained(OP_UNLOCK), 0);
    }
  }
}

// The order of request 81: for each index write its changed header, then
// unlock it; then write the data header (header, then end-of-file marker)
// and unlock the data file. A failure stops there: what was unlocked stays
// unlocked, the rest stays locked and its header changed.
TEST_F(LockRequestTest, UnlockAllFailingAtEachStepLeavesTheRestLocked) {
  const struct {
    const char* what;
    Kind kind;
    uint32_t nth;
    uint16_t result;
    int blamed;
    const char* free_after;
    uint8_t changed_after[3];  // unique, group, data
  } cases[] = {
      {"header of the unique index", Kind::kWrite, 1, 1, 0, "---", {1, 1, 1}},
      {"unlock of the unique index", Kind::kLock, 1, 1, 0, "---", {0, 1, 1}},
      {"header of the group index", Kind::kWrite, 2, 2, 1, "U--", {0, 1, 1}},
      {"unlock of the group index", Kind::kLock, 2, 2, 1, "U--", {0, 0, 1}},
      {"header of the data file", Kind::kWrite, 3, 3, 0, "UG-", {0, 0, 1}},
      {"marker of the data file", Kind::kWrite, 4, 3, 0, "UG-", {0, 0, 1}},
      {"unlock of the data file", Kind::kLock, 3, 3, 0, "UG-", {0, 0, 0}},
      {"nothing", Kind::kLock, 0, 0, -1, "UGD", {0, 0, 0}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(a_.Chained(OP_LOCK), 0);
    ASSERT_EQ(a_.Insert(Record(IdOf(2, ++n), "GR")), 0);
    const dos::Status failure =
        c.kind == Kind::kLock ? ERR_LOCK_VIOLATION : ERR_WRITE_FAULT;
    FailNth(c.kind, c.nth, failure);
    EXPECT_EQ(a_.Chained(OP_UNLOCK), c.result);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(+a_.chain[i].stat, i == c.blamed ? failure : 0) << i;
    }
    EXPECT_EQ(FreeForB(), c.free_after);
    EXPECT_EQ(ChangedOf(a_.unique), c.changed_after[0]);
    EXPECT_EQ(ChangedOf(a_.group), c.changed_after[1]);
    EXPECT_EQ(DirtyOf(a_.data), c.changed_after[2]);
    // Closing drops a's remaining locks and writes what is still changed.
    ASSERT_EQ(a_.Close(), 0);
    ASSERT_EQ(a_.Open(), 0);
    EXPECT_EQ(FreeForB(), "UGD");
    EXPECT_EQ(KeyCountOf(a_.unique), static_cast<uint32_t>(n));
    EXPECT_EQ(RecordCountOf(a_.data), static_cast<uint32_t>(n));
  }
}

TEST_F(LockRequestTest, UnlockOfFilesNotLockedFailsWithTheSystemsStatus) {
  EXPECT_EQ(a_.Chained(OP_UNLOCK_INDEX), 1);
  EXPECT_EQ(+a_.chain[0].stat, ERR_LOCK_VIOLATION);
  ASSERT_EQ(a_.Chained(OP_LOCK_INDEX), 0);
  // Indexes unlocked, then the data file that was never locked.
  EXPECT_EQ(a_.Chained(OP_UNLOCK), 3);
  EXPECT_EQ(+a_.chain[0].stat, ERR_LOCK_VIOLATION);
  EXPECT_EQ(+a_.chain[1].stat, 0);
  EXPECT_EQ(FreeForB(), "UGD");

  // A bad handle in the chain: 222 or 228 from the flush, at its position.
  a_.Chain();
  a_.chain[1].handle = a_.data;
  ASSERT_EQ(Call(a_.chain[0], OP_LOCK_INDEX), 2);
  ASSERT_EQ(+a_.chain[1].stat, ERR_WRONG_FILE_KIND);
  a_.chain[1].handle = 251;
  ASSERT_EQ(DataLock(OP_LOCK_DATA, a_.data, 0), 0);
  ASSERT_EQ(dos::LockRegion(a_.unique, 0, kWholeLength), 0);
  EXPECT_EQ(Call(a_.chain[0], OP_UNLOCK), 2);
  EXPECT_EQ(+a_.chain[1].stat, ERR_HANDLE_NOT_OPEN);
  EXPECT_EQ(FreeForB(), "UG-");  // the data file stays locked
}

// ---- 86 to 88 ---------------------------------------------------------------

TEST_F(LockRequestTest, DriveRemote) {
  if (dos::seams::IsRemote(a_.data))
    GTEST_SKIP() << "asserts a local test folder; this one is remote";
  const struct {
    uint16_t number;
    uint16_t status;
  } cases[] = {{0, 0},
               {0x0100, 0},
               {3, 0},
               {1, ERR_INVALID_DRIVE},
               {26, ERR_INVALID_DRIVE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    RemotePack p{};
    p.number = c.number;
    p.remote = 0x5555;
    p.attribute = 0x5555;
    EXPECT_EQ(Call(p, OP_DRIVE_REMOTE), c.status);
    EXPECT_EQ(+p.stat, c.status);
    EXPECT_EQ(+p.sharing, 0xFFFF);  // filled whatever happens next
    if (c.status == 0) {
      // The test directory lies on a local file system.
      EXPECT_EQ(+p.remote, 0);
      EXPECT_EQ(p.attribute & 0x1000, 0);
    } else {
      EXPECT_EQ(+p.remote, 0x5555);
      EXPECT_EQ(+p.attribute, 0x5555);
    }
  }
}

TEST_F(LockRequestTest, FileRemote) {
  if (dos::seams::IsRemote(a_.data))
    GTEST_SKIP() << "asserts a local test folder; this one is remote";
  RemotePack p{};
  p.number = a_.data;
  p.remote = 0x5555;
  ASSERT_EQ(Call(p, OP_FILE_REMOTE), 0);
  EXPECT_EQ(+p.remote, 0);
  EXPECT_EQ(p.attribute & 0x8000, 0);
  EXPECT_EQ(+p.sharing, 0xFFFF);

  RemotePack bad{};
  bad.number = 200;
  EXPECT_EQ(Call(bad, OP_FILE_REMOTE), ERR_INVALID_HANDLE);
  EXPECT_EQ(+bad.stat, ERR_INVALID_HANDLE);
  EXPECT_EQ(+bad.sharing, 0xFFFF);
}

// A lock, read or write that meets another's lock is tried once and then
// retries more times before it fails with 33.
TEST_F(LockRequestTest, RetriesGovernHowOftenACollidingAccessIsTried) {
  Bytes record = Record("R", "R");
  for (int i = 0; i < 3; ++i) {
    AccessPack add{};
    add.handle = a_.data;
    add.recbuffer = record.data();
    ASSERT_EQ(Call(add, OP_ADD_RECORD), 0);
  }
  ASSERT_EQ(DataLock(OP_LOCK_DATA, b_.data, 3), 0);
  const struct {
    uint16_t setting, delay, retries;
    uint32_t tries;
  } cases[] = {{0, 9, 9, 4}, {1, 0, 10, 11}, {1, 2, 0, 1}, {1, 1, 5, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.retries);
    RetriesPack r{};
    r.setting = c.setting;
    r.delay = c.delay;
    r.retries = c.retries;
    ASSERT_EQ(Call(r, OP_SET_RETRIES), 0);
    for (uint16_t func : {OP_LOCK_DATA, OP_GET_RECORD, OP_UPDATE_RECORD}) {
      AccessPack p{};
      p.handle = a_.data;
      p.recno = 3;
      p.recbuffer = record.data();
      const uint32_t probes = dos::seams::LockProbeCount();
      EXPECT_EQ(Call(p, func), ERR_LOCK_VIOLATION) << func;
      EXPECT_EQ(dos::seams::LockProbeCount() - probes, c.tries) << func;
    }
  }
  // Records outside the locked one are read and written at once.
  for (uint16_t func : {OP_GET_RECORD, OP_UPDATE_RECORD}) {
    AccessPack p{};
    p.handle = a_.data;
    p.recno = 2;
    p.recbuffer = record.data();
    EXPECT_EQ(Call(p, func), 0) << func;
  }
}

TEST_F(LockRequestTest, TheRetryDelayIsWaitedBetweenTries) {
  ASSERT_EQ(DataLock(OP_LOCK_DATA, b_.data, 0), 0);
  ASSERT_EQ(SetRetries(4, 25), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DataLock(OP_LOCK_DATA, a_.data, 0), ERR_LOCK_VIOLATION);
  // Four waits of 25 delay counts (1 ms each) at the least.
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(100));
}

// ---- Sharing modes of the open requests
// --------------------------------------

TEST_F(LockRequestTest, OpenModesShareAsDosFileSharingDoes) {
  ASSERT_EQ(a_.Close(), 0);
  ASSERT_EQ(b_.Close(), 0);
  const struct {
    uint8_t first, second;
    uint16_t status;
  } cases[] = {
      {OPEN_READ_WRITE | SHARE_DENY_ALL, kShared, ERR_SHARING_VIOLATION},
      {kShared, OPEN_READ_WRITE | SHARE_DENY_ALL, ERR_SHARING_VIOLATION},
      {OPEN_READ_WRITE | SHARE_DENY_WRITE, OPEN_READ | SHARE_DENY_NONE, 0},
      {OPEN_READ_WRITE | SHARE_DENY_WRITE, kShared, ERR_SHARING_VIOLATION},
      {OPEN_READ | SHARE_DENY_WRITE, OPEN_READ | SHARE_DENY_WRITE, 0},
      {kShared, kShared, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.first} << " " << int{c.second});
    Program first, second;
    ASSERT_EQ(first.Open(c.first), 0);
    EXPECT_EQ(second.Open(c.second), c.status);
    EXPECT_EQ(second.Close(), 0);
    EXPECT_EQ(first.Close(), 0);
  }
}

}  // namespace
