// Region locks: exact ranges, mandatory for other opens, retries, and locks
// that end with their open or their program.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/dos/dos_test_support.h"

namespace {

using dos_testing::DosTest;

class DosLocksTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    WriteFile("L.DAT", std::string(1000, '.'));
    // A hint of this test's own: counts left by other programs (a killed
    // one leaves its counts behind) must not make reads ask the kernel.
    hint_ = (std::filesystem::current_path() / "lock-hint").string();
    dos::seams::UseLockHintFile(hint_.c_str());
  }
  void TearDown() override {
    DosTest::TearDown();
    dos::seams::UseLockHintFile(nullptr);
  }

 private:
  std::string hint_;
};

TEST_F(DosLocksTest, LocksAreExactRangesEvenForTheirOwnHandle) {
  const uint16_t h = OpenOrFail("L.DAT", 0x42);
  struct Step {
    bool lock;  // else unlock
    uint32_t offset;
    uint32_t length;
    dos::Status expected;
  } steps[] =
      {
          {true, 100, 10, 0},
          {true, 100, 10, 33},  // the same range again
          {true, 105, 10, 33},  // overlaps the end
          {true, 95, 6, 33},    // overlaps the start
          {true, 90, 30, 33},   // covers it
          {true, 110, 5, 0},    // adjacent after
          {true, 95, 5, 0},     // adjacent before
          {false, 100, 5, 33},  // part of a lock
          {false, 95, 20, 33},  // several locks at once
          {false, 200, 1, 33},  // nothing there
          {false, 100, 10, 0},
          {false, 100, 10, 33},  // already gone
          {true, 102, 3, 0},     // the freed bytes can be locked again
          {true, 0, 0, 1},       // an empty range is not a lock
          {true, 0, 0x7FFFFFFF, 33},
          {false, 110, 5, 0},
          {false, 95, 5, 0},
          {false, 102, 3, 0},
          {true, 0, 0x7FFFFFFF, 0},  // the whole-file lock of the engine
          {false, 0, 0x7FFFFFFF, 0},
      };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.lock ? "lock " : "unlock ")
                                    << s.offset << "+" << s.length);
    EXPECT_EQ(s.lock ? dos::LockRegion(h, s.offset, s.length)
                     : dos::UnlockRegion(h, s.offset, s.length),
              s.expected);
  }
  EXPECT_EQ(dos::LockRegion(200, 0, 1), 6);
  EXPECT_EQ(dos::UnlockRegion(200, 0, 1), 6);
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosLocksTest, AnotherOpenCannotReadWriteOrLockInsideAHeldRange) {
  ASSERT_EQ(dos::SetSharingRetry(0, 1), 0);
  const uint16_t holder = OpenOrFail("L.DAT", 0x42);
  const uint16_t other = OpenOrFail("L.DAT", 0x42);
  ASSERT_EQ(dos::LockRegion(holder, 100, 10), 0);
  char buffer[20];
  uint32_t n = 0;
  struct Case {
    uint32_t offset;
    uint32_t count;
    dos::Status expected;
  } cases[] = {
      {95, 10, 33}, {105, 10, 33}, {100, 10, 33}, {0, 20, 0},
      {90, 10, 0},  {110, 10, 0},  {109, 1, 33},  {99, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
    EXPECT_EQ(dos::ReadAt(other, c.offset, buffer, c.count, &n), c.expected);
    EXPECT_EQ(
        dos::WriteAt(other, c.offset, "xxxxxxxxxxxxxxxxxxxx", c.count, &n),
        c.expected);
    if (c.expected != 0) {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(dos::LastError().code, 33);
      EXPECT_EQ(dos::LastError().error_class, 10);
    }
    // The holder itself reads and writes its range freely.
    EXPECT_EQ(dos::ReadAt(holder, c.offset, buffer, c.count, &n), 0);
    EXPECT_EQ(
        dos::WriteAt(holder, c.offset, "yyyyyyyyyyyyyyyyyyyy", c.count, &n), 0);
  }
  // Read and Write at the position are checked as ReadAt and WriteAt are.
  uint32_t position = 0;
  ASSERT_EQ(dos::Seek(other, 0, 104, &position), 0);
  EXPECT_EQ(dos::Read(other, buffer, 1, &n), 33);
  EXPECT_EQ(dos::Write(other, "z", 1, &n), 33);
  ASSERT_EQ(dos::Seek(other, 1, 0, &position), 0);
  EXPECT_EQ(position, 104u);  // a refused access leaves the position
  EXPECT_EQ(dos::LockRegion(other, 105, 1), 33);
  EXPECT_EQ(dos::UnlockRegion(other, 100, 10), 33);  // not its lock

  ASSERT_EQ(dos::UnlockRegion(holder, 100, 10), 0);
  EXPECT_EQ(dos::Read(other, buffer, 1, &n), 0);
  EXPECT_EQ(dos::LockRegion(other, 105, 1), 0);
  EXPECT_EQ(dos::Close(other), 0);
  EXPECT_EQ(dos::Close(holder), 0);
}

TEST_F(DosLocksTest, ClosingAHandleEndsItsLocks) {
  ASSERT_EQ(dos::SetSharingRetry(0, 1), 0);
  const uint16_t holder = OpenOrFail("L.DAT", 0x42);
  const uint16_t other = OpenOrFail("L.DAT", 0x42);
  ASSERT_EQ(dos::LockRegion(holder, 0, 10), 0);
  ASSERT_EQ(dos::LockRegion(holder, 20, 10), 0);
  char buffer[30];
  uint32_t n = 0;
  EXPECT_EQ(dos::ReadAt(other, 0, buffer, 30, &n), 33);
  ASSERT_EQ(dos::Close(holder), 0);
  // A file server learns of the close a moment after it is made.
  if (dos::seams::IsRemote(other)) {
    ASSERT_EQ(dos::SetSharingRetry(1000, 1), 0);
  }
  EXPECT_EQ(dos::ReadAt(other, 0, buffer, 30, &n), 0);
  EXPECT_EQ(n, 30u);
  // Nobody holds a lock on the file any more: reads ask the kernel nothing,
  // unless the file is another machine's, whose locks this one cannot know.
  const uint32_t probes = dos::seams::LockProbeCount();
  EXPECT_EQ(dos::ReadAt(other, 0, buffer, 30, &n), 0);
  EXPECT_EQ(dos::WriteAt(other, 0, "w", 1, &n), 0);
  EXPECT_EQ(dos::seams::LockProbeCount(),
            probes + (dos::seams::IsRemote(other) ? 2 : 0));
  EXPECT_EQ(dos::Close(other), 0);
}

TEST_F(DosLocksTest, AccessesThatMeetALockAreTriedAsOftenAsSet) {
  const uint16_t holder = OpenOrFail("L.DAT", 0x42);
  const uint16_t other = OpenOrFail("L.DAT", 0x42);
  ASSERT_EQ(dos::LockRegion(holder, 0, 10), 0);
  char buffer[4];
  uint32_t n = 0;
  struct Case {
    uint16_t retries;
    uint16_t delay;
  } cases[] = {{0, 1}, {3, 1}, {10, 0}, {1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.retries << " retries");
    ASSERT_EQ(dos::SetSharingRetry(c.retries, c.delay), 0);
    struct Access {
      const char* what;
      dos::Status (*call)(uint16_t handle);
    } accesses[] = {
        {"read",
         [](uint16_t h) {
           char b[4];
           uint32_t r;
           return dos::ReadAt(h, 2, b, 4, &r);
         }},
        {"write",
         [](uint16_t h) {
           uint32_t w;
           return dos::WriteAt(h, 8, "abcd", 4, &w);
         }},
        {"lock", [](uint16_t h) { return dos::LockRegion(h, 9, 1); }},
    };
    for (const Access& a : accesses) {
      SCOPED_TRACE(a.what);
      const uint32_t before = dos::seams::LockProbeCount();
      EXPECT_EQ(a.call(other), 33);
      EXPECT_EQ(dos::seams::LockProbeCount() - before, c.retries + 1u);
    }
  }
  // Outside the lock one try is enough.
  const uint32_t before = dos::seams::LockProbeCount();
  EXPECT_EQ(dos::ReadAt(other, 10, buffer, 4, &n), 0);
  EXPECT_EQ(dos::seams::LockProbeCount() - before, 1u);
  EXPECT_EQ(dos::Close(other), 0);
  EXPECT_EQ(dos::Close(holder), 0);
}

// A child program that opens L.DAT, locks a range and holds it until told to
// unlock (one byte on its pipe) or until it is killed.
class LockingChild {
 public:
  LockingChild(uint32_t offset, uint32_t length) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      uint16_t h = 0;
      const bool locked = dos::Open("L.DAT", 0x42, &h) == 0 &&
                          dos::LockRegion(h, offset, length) == 0;
      const char answer = locked ? 'y' : 'n';
      (void)!write(ready[1], &answer, 1);
      char byte;
      if (read(go[0], &byte, 1) == 1)
        (void)dos::UnlockRegion(h, offset, length);
      (void)!write(ready[1], &answer, 1);
      (void)read(go[0], &byte, 1);
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    ready_ = ready[0];
    go_ = go[1];
    char answer = 'n';
    locked_ = read(ready_, &answer, 1) == 1 && answer == 'y';
  }
  ~LockingChild() {
    if (pid_ > 0) Kill();
    close(ready_);
  }
  bool locked() const { return locked_; }
  // Tells the child to unlock and waits until it has.
  void Unlock() {
    char byte = 'u';
    (void)!write(go_, &byte, 1);
    (void)!read(ready_, &byte, 1);
  }
  void Kill() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(go_);
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
  int go_ = -1;
  bool locked_ = false;
};

TEST_F(DosLocksTest, AnotherProgramsLocksAreMandatoryHere) {
  ASSERT_EQ(dos::SetSharingRetry(2, 1), 0);
  LockingChild child(300, 50);
  ASSERT_TRUE(child.locked());
  const uint16_t h = OpenOrFail("L.DAT", 0x42);
  char buffer[10];
  uint32_t n = 0;
  EXPECT_EQ(dos::ReadAt(h, 340, buffer, 10, &n), 33);
  EXPECT_EQ(dos::WriteAt(h, 299, "ab", 2, &n), 33);
  EXPECT_EQ(dos::LockRegion(h, 349, 1), 33);
  EXPECT_EQ(dos::ReadAt(h, 350, buffer, 10, &n), 0);
  EXPECT_EQ(dos::LockRegion(h, 350, 10), 0);
  {
    LockingChild second(355, 1);  // meets this program's lock
    EXPECT_FALSE(second.locked());
  }
  child.Unlock();
  EXPECT_EQ(dos::ReadAt(h, 340, buffer, 10, &n), 0);
  EXPECT_EQ(dos::LockRegion(h, 300, 50), 0);
  EXPECT_EQ(dos::Close(h), 0);
}

// A handle keeps its file's counter in the hint once a transfer looked it
// up; a lock another program takes afterwards, in the hint file in use by
// then, still refuses that handle's reads and writes through the view.
TEST_F(DosLocksTest, ALockTakenAfterAHandlesFirstTransfersIsSeen) {
  ASSERT_EQ(dos::SetSharingRetry(0, 1), 0);
  const uint16_t h = OpenOrFail("L.DAT", 0x42);
  char buffer[16];
  uint32_t n = 0;
  ASSERT_EQ(dos::ReadViewAt(h, 300, buffer, 16, &n), 0);
  ASSERT_EQ(dos::WriteViewAt(h, 300, "0123456789abcdef", 16, &n), 0);
  for (const bool other_hint_file : {false, true}) {
    SCOPED_TRACE(other_hint_file ? "hint file changed" : "same hint file");
    const std::string other =
        (std::filesystem::current_path() / "lock-hint-2").string();
    if (other_hint_file) dos::seams::UseLockHintFile(other.c_str());
    LockingChild child(300, 16);
    ASSERT_TRUE(child.locked());
    EXPECT_EQ(dos::ReadViewAt(h, 300, buffer, 16, &n), 33);
    EXPECT_EQ(dos::WriteViewAt(h, 308, "xy", 2, &n), 33);
    EXPECT_EQ(dos::ReadViewAt(h, 316, buffer, 16, &n), 0);
    child.Unlock();
    EXPECT_EQ(dos::ReadViewAt(h, 300, buffer, 16, &n), 0);
    EXPECT_EQ(std::string(buffer, 16), "0123456789abcdef");
  }
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosLocksTest, AKilledProgramsLocksEndWithIt) {
  ASSERT_EQ(dos::SetSharingRetry(0, 1), 0);
  LockingChild child(0, 0x7FFFFFFF);
  ASSERT_TRUE(child.locked());
  const uint16_t h = OpenOrFail("L.DAT", 0x42);
  char buffer[10];
  uint32_t n = 0;
  EXPECT_EQ(dos::ReadAt(h, 0, buffer, 10, &n), 33);
  EXPECT_EQ(dos::LockRegion(h, 0, 0x7FFFFFFF), 33);
  child.Kill();  // never unlocked, and its count in the shared hint stays
  EXPECT_EQ(dos::ReadAt(h, 0, buffer, 10, &n), 0);
  EXPECT_EQ(dos::LockRegion(h, 0, 0x7FFFFFFF), 0);
  EXPECT_EQ(dos::UnlockRegion(h, 0, 0x7FFFFFFF), 0);
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosLocksTest, AReadWaitsOutALockReleasedWithinItsRetries) {
  // Generous retries: the child's unlock comes long before they run out.
  ASSERT_EQ(dos::SetSharingRetry(20000, 1), 0);
  LockingChild child(0, 10);
  ASSERT_TRUE(child.locked());
  const uint16_t h = OpenOrFail("L.DAT", 0x42);
  const pid_t releaser = fork();
  if (releaser == 0) {
    usleep(20000);
    child.Unlock();
    _exit(0);
  }
  char buffer[4];
  uint32_t n = 0;
  const uint32_t before = dos::seams::LockProbeCount();
  EXPECT_EQ(dos::ReadAt(h, 0, buffer, 4, &n), 0);
  EXPECT_EQ(n, 4u);
  EXPECT_GT(dos::seams::LockProbeCount() - before, 1u);  // it did wait
  int status = 0;
  waitpid(releaser, &status, 0);
  EXPECT_EQ(dos::Close(h), 0);
}

// A wait between two tries ends when the holder gives its lock back: with a
// delay of a minute, a lock, read or write that meets the child's lock
// succeeds at its second try as soon as the child unlocks, long before its
// delay would have run out.
TEST_F(DosLocksTest, AWaitEndsWhenTheLockIsGivenBack) {
  ASSERT_EQ(dos::SetSharingRetry(1, 60000), 0);
  struct Access {
    const char* what;
    dos::Status (*call)(uint16_t handle);
  } accesses[] = {
      {"lock",
       [](uint16_t h) {
         const dos::Status s = dos::LockRegion(h, 5, 1);
         return s != 0 ? s : dos::UnlockRegion(h, 5, 1);
       }},
      {"read",
       [](uint16_t h) {
         char b[4];
         uint32_t r;
         return dos::ReadAt(h, 2, b, 4, &r);
       }},
      {"write",
       [](uint16_t h) {
         uint32_t w;
         return dos::WriteAt(h, 8, "abcd", 4, &w);
       }},
  };
  const uint16_t h = OpenOrFail("L.DAT", 0x42);
  if (dos::seams::IsRemote(h))
    GTEST_SKIP() << "waits on a file server sleep their whole delay";
  for (const Access& a : accesses) {
    SCOPED_TRACE(a.what);
    LockingChild child(0, 10);
    ASSERT_TRUE(child.locked());
    const pid_t releaser = fork();
    if (releaser == 0) {
      usleep(20000);
      child.Unlock();
      _exit(0);
    }
    const uint32_t before = dos::seams::LockProbeCount();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(a.call(h), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(30));
    EXPECT_EQ(dos::seams::LockProbeCount() - before, 2u);
    int status = 0;
    waitpid(releaser, &status, 0);
  }
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosLocksTest, SharingConflictsAtOpenAreRetriedToo) {
  // The child holds the file until the parent has seen it held, then a
  // little longer: only the retries can carry the parent's open past it.
  int held_pipe[2], seen_pipe[2];
  ASSERT_EQ(pipe(held_pipe), 0);
  ASSERT_EQ(pipe(seen_pipe), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    uint16_t h = 0;
    if (dos::Open("L.DAT", 0x12, &h) != 0) _exit(1);
    char c = 1;
    if (write(held_pipe[1], &c, 1) != 1) _exit(2);
    if (read(seen_pipe[0], &c, 1) != 1) _exit(3);
    usleep(20000);
    _exit(0);  // ending closes it
  }
  char c = 0;
  ASSERT_EQ(read(held_pipe[0], &c, 1), 1);
  uint16_t h = 0;
  ASSERT_EQ(dos::SetSharingRetry(0, 1), 0);
  EXPECT_EQ(dos::Open("L.DAT", 0x40, &h), 32);
  ASSERT_EQ(write(seen_pipe[1], &c, 1), 1);
  ASSERT_EQ(dos::SetSharingRetry(20000, 1), 0);
  EXPECT_EQ(dos::Open("L.DAT", 0x40, &h), 0);
  EXPECT_EQ(dos::Close(h), 0);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {held_pipe[0], held_pipe[1], seen_pipe[0], seen_pipe[1]})
    close(fd);
}

}  // namespace

namespace {

// Opens of a file the program may only read hold shared kernel locks; the
// layer must still make them exclude each other.
int ReadOnlyOpensExclude() {
  if (chmod("RO.DAT", 0444) != 0) return 2;
  if (geteuid() == 0) {
    // Root may write any file: become a user who may only read this one.
    if (chmod(".", 0755) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      return 3;
  }
  if (dos::SetSharingRetry(0, 1) != 0) return 4;
  uint16_t a = 0, b = 0;
  if (dos::Open("RO.DAT", 0x40, &a) != 0) return 5;
  if (dos::Open("RO.DAT", 0x40, &b) != 0) return 6;
  if (dos::LockRegion(a, 0, 10) != 0) return 7;
  if (dos::LockRegion(b, 5, 10) != 33) return 8;
  if (dos::LockRegion(b, 10, 10) != 0) return 9;  // adjacent: free
  if (dos::UnlockRegion(a, 0, 10) != 0) return 10;
  if (dos::LockRegion(b, 0, 10) != 0) return 11;
  char byte = 0;
  uint32_t n = 0;
  if (dos::ReadAt(a, 3, &byte, 1, &n) != 33) return 12;  // b holds it now
  return 0;
}

TEST_F(DosLocksTest, OpensThatMayOnlyReadExcludeEachOther) {
  WriteFile("RO.DAT", std::string(100, 'r'));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(ReadOnlyOpensExclude());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
