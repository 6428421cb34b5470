// File sharing: the open-mode byte's sharing bits between opens of one
// program and between programs.
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/dos_test_support.h"

namespace {

using dos_testing::DosTest;
using dos_testing::OpenDescriptors;

class DosSharingTest : public DosTest {};

// First open, second open, and whether the second is allowed. Access in the
// low nibble (0 read, 1 write, 2 both), sharing in the high one (0
// compatibility, 1 deny all, 2 deny write, 3 deny read, 4 deny none).
struct SharingCase {
  uint8_t first;
  uint8_t second;
  bool allowed;
};
constexpr SharingCase kSharingCases[] = {
    {0x12, 0x40, false}, {0x12, 0x42, false}, {0x12, 0x12, false},
    {0x10, 0x40, false}, {0x42, 0x12, false}, {0x40, 0x10, false},
    {0x22, 0x40, true},  {0x22, 0x41, false}, {0x22, 0x42, false},
    {0x20, 0x20, true},  {0x40, 0x20, true},  {0x42, 0x20, false},
    {0x41, 0x20, false}, {0x30, 0x40, false}, {0x30, 0x41, true},
    {0x31, 0x30, false}, {0x41, 0x30, true},  {0x40, 0x30, false},
    {0x42, 0x42, true},  {0x02, 0x42, true},  {0x42, 0x02, true},
    {0x02, 0x12, false}, {0x22, 0x20, false}, {0x20, 0x22, false},
};

TEST_F(DosSharingTest, TwoOpensInOneProgramConflictAsTwoProgramsDo) {
  WriteFile("S.DAT", "shared");
  for (const SharingCase& c : kSharingCases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << +c.first << " then " << +c.second);
    const uint16_t first = OpenOrFail("S.DAT", c.first);
    const int held = OpenDescriptors();
    uint16_t second = 0xFFFF;
    const dos::Status status = dos::Open("S.DAT", c.second, &second);
    if (c.allowed) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(dos::Close(second), 0);
    } else {
      EXPECT_EQ(status, 32);
      EXPECT_EQ(dos::LastError().code, 32);
      EXPECT_EQ(dos::LastError().error_class, 10);  // locked
      EXPECT_EQ(OpenDescriptors(), held);           // nothing left open
    }
    EXPECT_EQ(dos::Close(first), 0);
  }
}

TEST_F(DosSharingTest, ClosingReleasesWhatAnOpenDenied) {
  WriteFile("R.DAT", "r");
  const uint16_t exclusive = OpenOrFail("R.DAT", 0x12);
  uint16_t h = 0;
  EXPECT_EQ(dos::Open("R.DAT", 0x40, &h), 32);
  ASSERT_EQ(dos::Close(exclusive), 0);
  h = OpenOrFail("R.DAT", 0x12);
  EXPECT_EQ(dos::Close(h), 0);
}

// Runs a child program that opens name with mode and holds it until told to
// end; false when the child could not open it.
class Holder {
 public:
  Holder(const char* name, uint8_t mode) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      uint16_t h = 0;
      const char opened = dos::Open(name, mode, &h) == 0 ? 'y' : 'n';
      (void)!write(ready[1], &opened, 1);
      char byte;
      (void)!read(go[0], &byte, 1);
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char opened = 'n';
    held_ = read(ready[0], &opened, 1) == 1 && opened == 'y';
    close(ready[0]);
  }
  ~Holder() { End(); }
  bool held() const { return held_; }
  // Lets the child end and waits for it.
  void End() {
    if (pid_ <= 0) return;
    close(go_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool held_ = false;
};

TEST_F(DosSharingTest, AnotherProgramsOpenIsRespected) {
  WriteFile("P.DAT", "program");
  for (const SharingCase& c : kSharingCases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << +c.first << " then " << +c.second);
    Holder child("P.DAT", c.first);
    ASSERT_TRUE(child.held());
    const int before = OpenDescriptors();
    uint16_t h = 0xFFFF;
    const dos::Status status = dos::Open("P.DAT", c.second, &h);
    EXPECT_EQ(status, c.allowed ? 0 : 32);
    if (status == 0) {
      EXPECT_EQ(dos::Close(h), 0);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    child.End();
    // Once the other program has ended, its denials are gone.
    h = OpenOrFail("P.DAT", 0x12);
    EXPECT_EQ(dos::Close(h), 0);
  }
}

TEST_F(DosSharingTest, AnotherProgramIsRefusedWhatThisOneDenies) {
  WriteFile("Q.DAT", "q");
  const uint16_t mine = OpenOrFail("Q.DAT", 0x22);  // read-write, deny write
  {
    Holder reader("Q.DAT", 0x40);
    EXPECT_TRUE(reader.held());
  }
  {
    Holder writer("Q.DAT", 0x41);
    EXPECT_FALSE(writer.held());
  }
  EXPECT_EQ(dos::Close(mine), 0);
  Holder writer("Q.DAT", 0x41);
  EXPECT_TRUE(writer.held());
}

}  // namespace
