// The file services: access bits, positions, names, handles and errors.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos_test_support.h"

namespace {

using dos_testing::DosTest;
using dos_testing::OpenDescriptors;

// Drives the DOS file services through their public calls on real files and checks two things each
// time: the DOS number returned and what is left on disk or in the descriptor table. The fixture's
// helpers prepare and inspect files outside the services, so a test does not depend on the call it
// checks to see the outcome. Names are mostly relative, so the helpers, the services and
// std::filesystem must share one working directory. Within a test the steps build on each other: a
// handle's position carries over from call to call.
class DosFilesTest : public DosTest {};

TEST_F(DosFilesTest, AccessBitsAreEnforcedByTheLayer) {
  WriteFile("A.DAT", "0123456789");
  struct Case {
    uint8_t mode;
    dos::Status read;
    dos::Status write;
  } cases[] = {
      {0x40, 0, 5},  // read only
      {0x41, 5, 0},  // write only
      {0x42, 0, 0},  // read and write
      {0x80, 0, 5},  // not inherited: the same access
  };
  // The file allows both directions, so Open gets an O_RDWR descriptor even for 0x40 and 0x41, and
  // each 5 expected here comes from the layer's own access check, not from the kernel. In 0x80 the
  // top bit is masked off, which leaves access 0 and sharing 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(+c.mode);
    const uint16_t h = OpenOrFail("A.DAT", c.mode);
    char buffer[4] = {};
    // A value no call returns: Read clears the count before its first check, so a refused read
    // must turn 99 into 0.
    uint32_t count = 99;
    EXPECT_EQ(dos::Read(h, buffer, 4, &count), c.read);
    EXPECT_EQ(count, c.read == 0 ? 4u : 0u);
    EXPECT_EQ(dos::ReadAt(h, 2, buffer, 4, &count), c.read);
    EXPECT_EQ(dos::Write(h, "ab", 2, &count), c.write);
    EXPECT_EQ(dos::WriteAt(h, 8, "xy", 2, &count), c.write);
    // The position is 10 here whenever writing is allowed, so the cut keeps all 10 bytes. With
    // 0x42 it goes 4, 6, 8, 10; with 0x41 the refused ReadAt still sets it to 2, Write takes it to
    // 4 and WriteAt to 10.
    EXPECT_EQ(dos::Write(h, nullptr, 0, &count), c.write);  // truncation too
    if (c.write != 0) {
      EXPECT_EQ(dos::LastError().code, c.write);
    }
    EXPECT_EQ(dos::Close(h), 0);
  }
  // Only the write-only and read-write opens wrote.
  EXPECT_EQ(ReadFile("A.DAT").size(), 10u);
}

TEST_F(DosFilesTest, UndefinedOpenModesGive12AndOpenNothing) {
  WriteFile("M.DAT", "m");
  const int before = OpenDescriptors();
  // 0x03 and 0x07 have an access above 2, 0x08 sets the reserved bit, 0x50 to 0x70 have a sharing
  // value of 5 to 7, and 0x4B breaks two rules at once. Open refuses them before it makes a
  // descriptor.
  for (uint8_t mode : {0x03, 0x07, 0x08, 0x50, 0x60, 0x70, 0x4B}) {
    SCOPED_TRACE(+mode);
    uint16_t h = 0;
    EXPECT_EQ(dos::Open("M.DAT", mode, &h), 12);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(DosFilesTest, SeekMethodsAndTheirLimits) {
  WriteFile("S.DAT", std::string(100, 's'));
  const uint16_t h = OpenOrFail("S.DAT", 0x42);
  struct Case {
    uint8_t method;
    int32_t distance;
    dos::Status status;
    uint32_t position;  // after the call
  } cases[] = {
      {0, 40, 0, 40},
      {1, 10, 0, 50},
      {1, -50, 0, 0},
      {2, 0, 0, 100},
      {2, -1, 0, 99},
      {2, 900, 0, 1000},       // past the end is allowed
      {1, -1001, 25, 1000},    // before 0: refused, position kept
      {0, -1, 0, 0xFFFFFFFF},  // from the start, all 32 bits are the position
      {0, 1000, 0, 1000},
      {3, 0, 1, 1000},  // no such method
      {0, 0x7FFFFFFF, 0, 0x7FFFFFFF},
      {1, 0x7FFFFFFF, 0, 0xFFFFFFFE},
      {1, 2, 25, 0xFFFFFFFE},  // past 32 bits: refused
      {1, 1, 0, 0xFFFFFFFF},
  };
  // Each case starts where the one before left the handle, so their order matters. For {0, -1} the
  // base is 4294967295 + 1, and adding -1 gives 4294967295. For {1, 2} the target 0xFFFFFFFE + 2
  // is one past the limit.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << +c.method << " " << c.distance);
    uint32_t position = 12345;
    EXPECT_EQ(dos::Seek(h, c.method, c.distance, &position), c.status);
    if (c.status == 0) {
      EXPECT_EQ(position, c.position);
    }
    uint32_t now = 0;
    // Moving by 0 from the current position only asks for it, which shows that a refused seek
    // changed nothing.
    ASSERT_EQ(dos::Seek(h, 1, 0, &now), 0);
    EXPECT_EQ(now, c.position);
  }
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosFilesTest, ReadsAndWritesMoveTheLayersPosition) {
  // CreateNew leaves no handle open, so the file has to be opened separately; 0x12 is read and
  // write with all others denied.
  const uint16_t h = [&] {
    EXPECT_EQ(dos::CreateNew("P.DAT"), 0);
    return OpenOrFail("P.DAT", 0x12);
  }();
  uint32_t count = 0;
  ASSERT_EQ(dos::Write(h, "hello", 5, &count), 0);
  EXPECT_EQ(count, 5u);
  ASSERT_EQ(dos::WriteAt(h, 10, "world", 5, &count), 0);  // leaves a hole
  uint32_t position = 0;
  ASSERT_EQ(dos::Seek(h, 1, 0, &position), 0);
  EXPECT_EQ(position, 15u);
  uint32_t size = 0;
  ASSERT_EQ(dos::Size(h, &size), 0);
  EXPECT_EQ(size, 15u);
  ASSERT_EQ(dos::Seek(h, 1, 0, &position), 0);
  EXPECT_EQ(position, 15u);  // Size leaves the position

  char buffer[32] = {};
  // Bytes 3 to 6 are "lo" and the first two of the five hole bytes. The position is then 7, so the
  // next read finds 15 - 7 = 8 bytes.
  ASSERT_EQ(dos::ReadAt(h, 3, buffer, 4, &count), 0);
  EXPECT_EQ(std::string(buffer, 4), std::string("lo\0\0", 4));
  ASSERT_EQ(dos::Read(h, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(count, 8u);  // to the end only
  EXPECT_EQ(std::string(buffer, 8), std::string("\0\0\0world", 8));
  ASSERT_EQ(dos::Read(h, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(count, 0u);  // at the end: nothing, and no error
  // A start past the end is no error: pread returns 0 bytes, and the count says so.
  ASSERT_EQ(dos::ReadAt(h, 500, buffer, 4, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_EQ(ReadFile("P.DAT"), std::string("hello\0\0\0\0\0world", 15));
}

TEST_F(DosFilesTest, WriteOfZeroBytesSetsTheLengthToThePosition) {
  WriteFile("Z.DAT", std::string(50, 'z'));
  const uint16_t h = OpenOrFail("Z.DAT", 0x42);
  // From 50 bytes, these positions shrink the file, leave it as it is, extend it and empty it.
  for (uint32_t at : {20u, 20u, 80u, 0u}) {
    SCOPED_TRACE(at);
    uint32_t position = 0;
    ASSERT_EQ(dos::Seek(h, 0, static_cast<int32_t>(at), &position), 0);
    uint32_t count = 7;
    ASSERT_EQ(dos::Write(h, nullptr, 0, &count), 0);
    EXPECT_EQ(count, 0u);
    uint32_t size = 0;
    ASSERT_EQ(dos::Size(h, &size), 0);
    EXPECT_EQ(size, at);
  }
  EXPECT_EQ(dos::Close(h), 0);
}

TEST_F(DosFilesTest, HandlesTheLayerDidNotOpenGive6) {
  const int foreign = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(foreign, 0);
  // 254 is the last slot of the handle table and is not open here; 255 and 0xFFFF lie past it, so
  // the lookup must refuse by range as well as by the open flag.
  for (uint16_t h : {uint16_t{0}, uint16_t{1}, static_cast<uint16_t>(foreign),
                     uint16_t{254}, uint16_t{255}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(h);
    char buffer[4];
    uint32_t n = 0;
    EXPECT_EQ(dos::Read(h, buffer, 4, &n), 6);
    EXPECT_EQ(dos::Write(h, buffer, 4, &n), 6);
    EXPECT_EQ(dos::ReadAt(h, 0, buffer, 4, &n), 6);
    EXPECT_EQ(dos::WriteAt(h, 0, buffer, 4, &n), 6);
    EXPECT_EQ(dos::Seek(h, 0, 0, &n), 6);
    EXPECT_EQ(dos::Size(h, &n), 6);
    EXPECT_EQ(dos::Close(h), 6);
    EXPECT_EQ(dos::LastError().code, 6);
  }
  // Close looks up the entry before it touches the descriptor, so a number the layer does not own
  // is left open.
  EXPECT_EQ(fcntl(foreign, F_GETFD), FD_CLOEXEC);  // still open
  close(foreign);

  WriteFile("C.DAT", "c");
  const uint16_t h = OpenOrFail("C.DAT", 0x40);
  EXPECT_EQ(dos::Close(h), 0);
  EXPECT_EQ(dos::Close(h), 6);  // closed handles are unknown again
}

TEST_F(DosFilesTest, ADescriptorAbove254IsClosedAndTheOpenFailsWith4) {
  WriteFile("F.DAT", "f");
  // The system hands out the lowest free descriptor number, so the loop also fills any gaps below
  // 253.
  std::vector<int> fillers;
  // Fill every descriptor up to 253, so that the next open gets 254.
  while (fillers.empty() || fillers.back() < 253) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
  }
  const uint16_t last = OpenOrFail("F.DAT", 0x40);
  EXPECT_EQ(last, 254);
  // Counted while 254 is in use: the failed open gets a higher number and must close it again for
  // the counts to match.
  const int before = OpenDescriptors();
  uint16_t h = 0;
  EXPECT_EQ(dos::Open("F.DAT", 0x40, &h), 4);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(dos::Close(last), 0);
  for (int fd : fillers) close(fd);
}

TEST_F(DosFilesTest, NamesTakeBackslashAsSeparatorAndKeepTheirCase) {
  ASSERT_EQ(dos::MakeDir("SUB"), 0);
  ASSERT_EQ(dos::CreateNew(".\\SUB\\Mixed.Dat"), 0);
  EXPECT_TRUE(std::filesystem::exists("SUB/Mixed.Dat"));
  uint16_t h = 0;
  // The directory is there and only the case of the file name differs, hence 2 and not 3. This
  // needs a file system that tells case apart.
  EXPECT_EQ(dos::Open("SUB\\MIXED.DAT", 0x40, &h), 2);
  h = OpenOrFail("SUB/Mixed.Dat", 0x40);
  EXPECT_EQ(dos::Close(h), 0);
  ASSERT_EQ(dos::Rename("SUB\\Mixed.Dat", "Top.Dat"), 0);
  EXPECT_TRUE(std::filesystem::exists("Top.Dat"));
  ASSERT_EQ(dos::Delete(".\\Top.Dat"), 0);
  EXPECT_FALSE(std::filesystem::exists("Top.Dat"));
}

TEST_F(DosFilesTest, FailuresByNameGiveTheirDosNumbers) {
  WriteFile("EXISTS", "keep");
  WriteFile("OTHER", "other");
  ASSERT_EQ(dos::MakeDir("DIR"), 0);
  // Longer than kPathCapacity (4096), so the name is refused with 3 before any system call.
  const std::string too_long(5000, 'n');
  // Open is wrapped in captureless lambdas to fit the one-argument pointer. The same errno can
  // give different numbers: EEXIST is 80 for a create but 5 for a directory.
  struct Case {
    const char* what;
    dos::Status (*call)(const char*);
    const char* name;
    dos::Status expected;
  } cases[] = {
      {"open missing",
       [](const char* n) {
         uint16_t h;
         return dos::Open(n, 0x40, &h);
       },
       "missing", 2},
      {"open in missing dir",
       [](const char* n) {
         uint16_t h;
         return dos::Open(n, 0x40, &h);
       },
       "nodir\\x", 3},
      {"open a directory",
       [](const char* n) {
         uint16_t h;
         return dos::Open(n, 0x42, &h);
       },
       "DIR", 5},
      {"open a name too long",
       [](const char* n) {
         uint16_t h;
         return dos::Open(n, 0x40, &h);
       },
       too_long.c_str(), 3},
      {"create existing", dos::CreateNew, "EXISTS", 80},
      {"create in missing dir", dos::CreateNew, "nodir/x", 3},
      {"create under a file", dos::CreateNew, "EXISTS/x", 3},
      {"delete missing", dos::Delete, "missing", 2},
      {"delete in missing dir", dos::Delete, "nodir/x", 3},
      {"delete a directory", dos::Delete, "DIR", 5},
      {"make existing dir", dos::MakeDir, "DIR", 5},
      {"make dir over a file", dos::MakeDir, "EXISTS", 5},
      {"make dir in missing dir", dos::MakeDir, "no/such/parent", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(c.name), c.expected);
    EXPECT_EQ(dos::LastError().code, c.expected);
  }
  EXPECT_EQ(ReadFile("EXISTS"), "keep");
}

TEST_F(DosFilesTest, RenameNeverReplacesAndTellsWhatIsMissing) {
  WriteFile("FROM", "from");
  WriteFile("TO", "to");
  EXPECT_EQ(dos::Rename("FROM", "TO"), 5);
  EXPECT_EQ(ReadFile("FROM"), "from");
  EXPECT_EQ(ReadFile("TO"), "to");
  // Both names lack a directory part, so the missing piece is the source file itself: 2. Next the
  // source's directory is missing, and then the target's while the source exists; both give 3.
  EXPECT_EQ(dos::Rename("missing", "NEW"), 2);
  EXPECT_EQ(dos::Rename("nodir\\missing", "NEW"), 3);
  EXPECT_EQ(dos::Rename("FROM", "nodir\\NEW"), 3);
  EXPECT_EQ(ReadFile("FROM"), "from");
  EXPECT_EQ(dos::Rename("FROM", "NEW"), 0);
  EXPECT_EQ(ReadFile("NEW"), "from");
}

TEST_F(DosFilesTest, RenameOntoAnotherFileSystemGives17) {
  struct stat here {
  }, there{};
  ASSERT_EQ(stat(".", &here), 0);
  // The case needs two file systems, as only a rename across them fails with EXDEV.
  if (stat("/dev/shm", &there) != 0 || there.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system to rename onto";
  WriteFile("X", "x");
  // /dev/shm is shared by the whole machine, so the process number keeps concurrent runs from
  // using one target.
  const std::string target = "/dev/shm/dostest-" + std::to_string(getpid());
  EXPECT_EQ(dos::Rename("X", target.c_str()), 17);
  // Rename does not fall back to copying, so nothing appears at the target and the source stays.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(ReadFile("X"), "x");
}

TEST_F(DosFilesTest, CreateUniqueMakesDistinctEmptyClosedFiles) {
  ASSERT_EQ(dos::MakeDir("T"), 0);
  const int before = OpenDescriptors();
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    // CreateUnique appends its name in place, so the buffer must start again with the bare
    // directory and its separator each round. It needs room for 4 + 8 characters and the
    // terminating zero.
    char path[64] = ".\\T\\";
    ASSERT_EQ(dos::CreateUnique(path, sizeof path), 0);
    const std::string name(path);
    ASSERT_EQ(name.rfind(".\\T\\", 0), 0u);
    EXPECT_LE(name.size() - 4, 12u);  // fits the 13 bytes DOS promises
    std::string system = name;
    // std::filesystem takes a backslash as an ordinary character here, so the check needs the
    // converted name.
    for (char& ch : system) ch = ch == '\\' ? '/' : ch;
    EXPECT_TRUE(std::filesystem::exists(system));
    EXPECT_EQ(std::filesystem::file_size(system), 0u);
    for (const std::string& other : names) EXPECT_NE(other, name);
    names.push_back(name);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  char missing[64] = "nodir/";
  EXPECT_EQ(dos::CreateUnique(missing, sizeof missing), 3);
  // A failure cuts the appended digits off again, so the caller gets its directory back unchanged.
  EXPECT_STREQ(missing, "nodir/");
}

}  // namespace
