// Requests 100 to 110: the file services through packs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "platform/dos/dos_seams.h"
#include "testing/engine_fixture.h"

namespace {

using testing_support::Call;
using testing_support::EngineTest;
using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Drives the file requests through Call and checks both the returned status and the effect on real
// files, read back with stat or the fixture's byte helpers. A test fills a zeroed FilePack, and
// results come back in the same pack: a handle after open, a position after seek, a byte count
// after read. Open, Close and Seek wrap the three requests that tests repeat, passing along the
// system handle that request 103 returned. Handles opened here are closed by the tests themselves,
// and file names are relative to the current directory except where a second device is needed.
class FileRequestsTest : public EngineTest {
 protected:
  // Opens name with mode through request 103; the handle, or fails the test.
  uint16_t Open(const char* name, uint16_t mode = 0x42) {
    // EXPECT_EQ does not stop the test, so after a failed open the caller gets 0, the zeroed
    // value, because the request stores a handle only on success.
    FilePack pack{};
    pack.filename = name;
    pack.mode = mode;
    EXPECT_EQ(Call(pack, OP_FILE_OPEN), 0) << name;
    return pack.handle;
  }
  uint16_t Close(uint16_t handle) {
    FilePack pack{};
    pack.handle = handle;
    return Call(pack, OP_FILE_CLOSE);
  }
  uint16_t Seek(uint16_t handle, uint16_t method, uint32_t offset,
                uint32_t* position) {
    FilePack pack{};
    pack.handle = handle;
    pack.method = method;
    pack.offset = offset;
    // The request overwrites offset only on success. After a failed seek, position therefore
    // receives the offset that was passed in, not the file's position.
    const uint16_t status = Call(pack, OP_FILE_SEEK);
    *position = pack.offset;
    return status;
  }
};

// Counts the entries of the process's descriptor directory, skipping "." and "..". The descriptor
// that opendir itself holds is counted too, so only differences between two calls mean anything.
int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

// Returns -1 when stat fails, which keeps a missing file distinct from an empty one with length 0.
off_t LengthOf(const char* name) {
  struct stat st {};
  return stat(name, &st) == 0 ? st.st_size : -1;
}

TEST_F(FileRequestsTest, CreateWriteSeekReadClose) {
  FilePack create{};
  create.filename = "A.DAT";
  create.attribute = 0x07;  // read-only, hidden, system: never applied
  ASSERT_EQ(Call(create, OP_FILE_CREATE), 0);
  EXPECT_EQ(LengthOf("A.DAT"), 0);
  // A read-only attribute would show as a missing owner write bit, so the mode is checked as well
  // as the length.
  struct stat st {};
  ASSERT_EQ(stat("A.DAT", &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);

  const uint16_t h = Open("A.DAT");
  char text[] = "hello, world";
  FilePack write{};
  write.handle = h;
  write.buffer = text;
  write.count = 12;
  ASSERT_EQ(Call(write, OP_FILE_WRITE), 0);

  uint32_t position = 0;
  // A seek by 0 from the current position moves nothing and reports where the file stands: 12
  // after the 12 bytes written.
  EXPECT_EQ(Seek(h, SEEK_FROM_CURRENT, 0, &position), 0);
  EXPECT_EQ(position, 12u);
  EXPECT_EQ(Seek(h, SEEK_FROM_END, 0, &position), 0);
  EXPECT_EQ(position, 12u);
  EXPECT_EQ(Seek(h, SEEK_FROM_START, 7, &position), 0);
  EXPECT_EQ(position, 7u);
  // The offset travels as unsigned 32 bits and is cast back to signed by the request, so
  // 0xFFFFFFFE means -2 and 12 - 2 gives 10.
  EXPECT_EQ(Seek(h, SEEK_FROM_END, static_cast<uint32_t>(-2), &position), 0);
  EXPECT_EQ(position, 10u);
  // From the start, the offset is a position of 32 bits, above 2 GiB too.
  EXPECT_EQ(Seek(h, SEEK_FROM_START, 0x90000000u, &position), 0);
  EXPECT_EQ(position, 0x90000000u);
  EXPECT_EQ(Seek(h, SEEK_FROM_START, 10, &position), 0);
  EXPECT_EQ(Seek(h, SEEK_FROM_CURRENT, static_cast<uint32_t>(-11), &position),
            ERR_SEEK_ERROR);  // back before the start
  // The refused seek would have landed at 10 - 11 = -1. Asking again shows that it left the
  // position at 10.
  EXPECT_EQ(Seek(h, SEEK_FROM_CURRENT, 0, &position), 0);
  EXPECT_EQ(position, 10u);

  char buffer[32] = {};
  FilePack read{};
  read.handle = h;
  read.buffer = buffer;
  read.count = sizeof buffer;
  // Of the 32 bytes asked for, only those at positions 10 and 11 remain, so count comes back as 2.
  // It must be set again before the pack is reused.
  ASSERT_EQ(Call(read, OP_FILE_READ), 0);
  // The unary plus hands EXPECT_EQ a promoted copy instead of a reference to the pack's member.
  EXPECT_EQ(+read.count, 2);
  EXPECT_EQ(std::string(buffer, 2), "ld");
  // At the end of the file a read succeeds with a count of 0.
  read.count = sizeof buffer;
  ASSERT_EQ(Call(read, OP_FILE_READ), 0);
  EXPECT_EQ(+read.count, 0);
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(Close(h), ERR_INVALID_HANDLE);
}

TEST_F(FileRequestsTest, CreateOnAnExistingNameFailsWith80AndLeavesIt) {
  WriteFileBytes("B.DAT", {1, 2, 3});
  FilePack create{};
  create.filename = "B.DAT";
  EXPECT_EQ(Call(create, OP_FILE_CREATE), ERR_FILE_EXISTS);
  EXPECT_EQ(+create.stat, ERR_FILE_EXISTS);
  EXPECT_EQ(ReadFileBytes("B.DAT"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(FileRequestsTest, NameErrors) {
  // The string's terminator sits at index 80, just outside the first 80 bytes. With 79 characters
  // it sits at index 79 and the name is accepted.
  const std::string long_name(80, 'N');  // no terminator within 80 bytes
  const std::string longest(79, 'M');
  struct Case {
    const char* what;
    uint16_t func;
    const char* name;
    const char* newname;
    uint16_t expected;
  } cases[] = {
      {"open missing", OP_FILE_OPEN, "missing", nullptr, ERR_FILE_NOT_FOUND},
      {"open missing dir", OP_FILE_OPEN, "nodir\\x", nullptr,
       ERR_PATH_NOT_FOUND},
      {"delete missing", OP_FILE_DELETE, "missing", nullptr,
       ERR_FILE_NOT_FOUND},
      {"create in missing dir", OP_FILE_CREATE, "nodir/x", nullptr,
       ERR_PATH_NOT_FOUND},
      {"null name", OP_FILE_CREATE, nullptr, nullptr, ERR_PATH_NOT_FOUND},
      {"80-byte name", OP_FILE_CREATE, long_name.c_str(), nullptr,
       ERR_PATH_NOT_FOUND},
      {"rename missing", OP_FILE_RENAME, "missing", "other",
       ERR_FILE_NOT_FOUND},
      {"rename null new name", OP_FILE_RENAME, "missing", nullptr,
       ERR_PATH_NOT_FOUND},
      {"make dir null", OP_FILE_MAKE_DIR, nullptr, nullptr, ERR_PATH_NOT_FOUND},
  };
  // One pack serves all the cases: only open reads mode and only rename reads newname. In the
  // rename case with a null new name the source is missing too, yet 3 is expected, so the bad name
  // takes precedence over the absent file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilePack pack{};
    pack.filename = c.name;
    pack.newname = c.newname;
    pack.mode = 0x02;
    EXPECT_EQ(Call(pack, c.func), c.expected);
    EXPECT_EQ(+pack.stat, c.expected);
  }
  FilePack pack{};
  pack.filename = longest.c_str();
  EXPECT_EQ(Call(pack, OP_FILE_CREATE), 0);  // 79 characters are fine
  EXPECT_TRUE(FileExists(longest));
}

TEST_F(FileRequestsTest, BackslashIsAPathSeparator) {
  FilePack dir{};
  dir.filename = "SUB";
  ASSERT_EQ(Call(dir, OP_FILE_MAKE_DIR), 0);
  FilePack create{};
  create.filename = ".\\SUB\\F.DAT";
  ASSERT_EQ(Call(create, OP_FILE_CREATE), 0);
  // Looking the file up with a forward slash proves that a directory was entered, not that a file
  // with backslashes in its name was made.
  EXPECT_TRUE(FileExists("SUB/F.DAT"));
  FilePack rename{};
  rename.filename = ".\\SUB\\F.DAT";
  rename.newname = "G.DAT";  // into another directory of the same drive
  ASSERT_EQ(Call(rename, OP_FILE_RENAME), 0);
  EXPECT_TRUE(FileExists("G.DAT"));
  FilePack del{};
  del.filename = "G.DAT";
  ASSERT_EQ(Call(del, OP_FILE_DELETE), 0);
  EXPECT_FALSE(FileExists("G.DAT"));
}

TEST_F(FileRequestsTest, RenameToAnotherDeviceFailsWith17) {
  struct stat here {
  }, there{};
  ASSERT_EQ(stat(".", &here), 0);
  // The failure can only be provoked across two file systems, so the test is skipped when /dev/shm
  // is absent or on the same device as the current directory.
  if (stat("/dev/shm", &there) != 0 || there.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system to rename onto";
  WriteFileBytes("C.DAT", {9});
  // The process id keeps runs at the same time from sharing a target name outside the test's own
  // directory.
  const std::string target =
      "/dev/shm/enginetest-rename-" + std::to_string(getpid());
  FilePack rename{};
  rename.filename = "C.DAT";
  rename.newname = target.c_str();
  EXPECT_EQ(Call(rename, OP_FILE_RENAME), ERR_NOT_SAME_DEVICE);
  EXPECT_TRUE(FileExists("C.DAT"));
  EXPECT_FALSE(FileExists(target));
}

TEST_F(FileRequestsTest, ShortWriteGives65534AndKeepsWhatWasWritten) {
  FilePack create{};
  create.filename = "D.DAT";
  ASSERT_EQ(Call(create, OP_FILE_CREATE), 0);
  const uint16_t h = Open("D.DAT");
  // Armed after create and open, so that the write below is the one cut short: 3 of its 8 bytes
  // reach the file.
  dos::seams::ShortWriteNth(1, 3);
  char text[] = "abcdefgh";
  FilePack write{};
  write.handle = h;
  write.buffer = text;
  write.count = 8;
  EXPECT_EQ(Call(write, OP_FILE_WRITE), ERR_SHORT_WRITE);
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(ReadFileBytes("D.DAT"), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST_F(FileRequestsTest, NullBufferWithACountIsRefused) {
  FilePack create{};
  create.filename = "E.DAT";
  ASSERT_EQ(Call(create, OP_FILE_CREATE), 0);
  // A valid handle is used so that the status can only come from the buffer check, which runs
  // before the file is touched.
  const uint16_t h = Open("E.DAT");
  for (uint16_t func : {OP_FILE_READ, OP_FILE_WRITE}) {
    FilePack pack{};
    pack.handle = h;
    pack.count = 4;
    EXPECT_EQ(Call(pack, func), ERR_NO_RECORD_BUFFER) << func;
  }
  EXPECT_EQ(Close(h), 0);
}

TEST_F(FileRequestsTest, ExpandLengthensTheFileAndLeavesThePositionAtTheEnd) {
  WriteFileBytes("F.DAT", std::vector<uint8_t>(10, 0x55));
  const uint16_t h = Open("F.DAT");
  // The length goes 10, 10, 110, 110. The first step adds 0 while the position is still at the
  // start: the request must seek to the end before its zero-byte write, or that write would cut
  // the file to nothing.
  for (uint32_t add : {0u, 100u, 0u}) {
    SCOPED_TRACE(add);
    const off_t before = LengthOf("F.DAT");
    FilePack expand{};
    expand.handle = h;
    expand.offset = add;
    ASSERT_EQ(Call(expand, OP_FILE_EXPAND), 0);
    EXPECT_EQ(LengthOf("F.DAT"), before + static_cast<off_t>(add));
    uint32_t position = 0;
    ASSERT_EQ(Seek(h, SEEK_FROM_CURRENT, 0, &position), 0);
    EXPECT_EQ(position, static_cast<uint32_t>(before + add));
  }
  EXPECT_EQ(Close(h), 0);
}

TEST_F(FileRequestsTest, WriteOfZeroBytesCutsTheFileAtThePosition) {
  WriteFileBytes("G.DAT", std::vector<uint8_t>(100, 1));
  const uint16_t h = Open("G.DAT");
  uint32_t position = 0;
  ASSERT_EQ(Seek(h, SEEK_FROM_START, 40, &position), 0);
  // The buffer stays null, which is allowed because count is 0. The write then sets the length to
  // the position, from 100 down to 40.
  FilePack write{};
  write.handle = h;
  write.count = 0;
  ASSERT_EQ(Call(write, OP_FILE_WRITE), 0);
  EXPECT_EQ(LengthOf("G.DAT"), 40);
  EXPECT_EQ(Close(h), 0);
}

TEST_F(FileRequestsTest, AccessTestLeavesNothingOpen) {
  WriteFileBytes("H.DAT", {1});
  const int before = OpenDescriptors();
  FilePack access{};
  access.filename = "H.DAT";
  access.mode = 0x12;
  EXPECT_EQ(Call(access, OP_FILE_ACCESS), 0);
  EXPECT_EQ(OpenDescriptors(), before);

  // The same mode succeeded above with nothing else open, so the sharing violations below come
  // from this held handle. The descriptor count must stay at held, since a refused access test has
  // nothing to leave open.
  const uint16_t exclusive = Open("H.DAT", 0x12);
  const int held = OpenDescriptors();
  for (uint16_t mode : {0x40, 0x42, 0x12, 0x20}) {
    SCOPED_TRACE(mode);
    access.mode = mode;
    EXPECT_EQ(Call(access, OP_FILE_ACCESS), ERR_SHARING_VIOLATION);
    EXPECT_EQ(OpenDescriptors(), held);
  }
  EXPECT_EQ(Close(exclusive), 0);
  access.filename = "missing";
  EXPECT_EQ(Call(access, OP_FILE_ACCESS), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(FileRequestsTest, UndefinedOpenModesGive12) {
  // The file exists, so the status can only concern the mode. No handle results, hence there is
  // nothing to close.
  WriteFileBytes("I.DAT", {1});
  for (uint16_t mode : {0x03, 0x07, 0x50, 0x70, 0x08}) {
    SCOPED_TRACE(mode);
    FilePack pack{};
    pack.filename = "I.DAT";
    pack.mode = mode;
    EXPECT_EQ(Call(pack, OP_FILE_OPEN), ERR_INVALID_ACCESS);
  }
}

TEST_F(FileRequestsTest, MakeDirectory) {
  FilePack pack{};
  pack.filename = "NEWDIR";
  ASSERT_EQ(Call(pack, OP_FILE_MAKE_DIR), 0);
  struct stat st {};
  ASSERT_EQ(stat("NEWDIR", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Making the directory a second time must fail, but the test does not fix which status is given.
  EXPECT_NE(Call(pack, OP_FILE_MAKE_DIR), 0);
  pack.filename = "no/such/parent";
  EXPECT_EQ(Call(pack, OP_FILE_MAKE_DIR), ERR_PATH_NOT_FOUND);
}

TEST_F(FileRequestsTest, HandlesTheSystemDoesNotKnowGive6) {
  for (uint16_t func :
       {OP_FILE_SEEK, OP_FILE_READ, OP_FILE_CLOSE, OP_FILE_EXPAND}) {
    SCOPED_TRACE(func);
    char buffer[4];
    FilePack pack{};
    // No test opens handle 200. The buffer is real because a null one with count 4 would make the
    // read fail with 236 before the handle is looked at. Expand stops at its first seek, before it
    // writes.
    pack.handle = 200;
    pack.buffer = buffer;
    pack.count = 4;
    EXPECT_EQ(Call(pack, func), ERR_INVALID_HANDLE);
  }
}

}  // namespace
