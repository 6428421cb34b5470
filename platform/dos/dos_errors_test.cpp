// errno onto DOS numbers, and the extended error of the last failed call.
#include <cerrno>

#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_test_support.h"

namespace {

using dos::internal::Action;
using dos_testing::DosTest;

class DosErrorsTest : public DosTest {};

// DosErrorOf is called with invented errno values, so no system call has to fail. Only the ENOENT
// rows look at the disk, which is why D is made first: "D\\missing" has an existing parent and
// gives 2, "nodir\\missing" has none and gives 3. "D/new" gives 3 although D exists, because for
// kMakeDir an ENOENT means a missing directory. EHOSTDOWN stands for the values that reach the
// default, 31.
TEST_F(DosErrorsTest, ErrnoMapsOntoDosNumbers) {
  ASSERT_EQ(dos::MakeDir("D"), 0);
  struct Case {
    int err;
    Action action;
    const char* name;
    dos::Status expected;
  } cases[] = {
      {ENOENT, Action::kOpen, "missing", 2},
      {ENOENT, Action::kOpen, "D\\missing", 2},
      {ENOENT, Action::kOpen, "nodir\\missing", 3},
      {ENOENT, Action::kMakeDir, "D/new", 3},
      {ENOENT, Action::kOther, nullptr, 2},
      {ENOTDIR, Action::kOpen, "x", 3},
      {ENAMETOOLONG, Action::kOpen, "x", 3},
      {EMFILE, Action::kOpen, "x", 4},
      {ENFILE, Action::kOpen, "x", 4},
      {EACCES, Action::kOpen, "x", 5},
      {EPERM, Action::kDelete, "x", 5},
      {EISDIR, Action::kOpen, "x", 5},
      {EBADF, Action::kRead, nullptr, 6},
      {ENOMEM, Action::kOpen, "x", 8},
      {EINVAL, Action::kOther, nullptr, 1},
      {EOPNOTSUPP, Action::kLock, nullptr, 1},
      {EXDEV, Action::kRename, "x", 17},
      {EEXIST, Action::kCreate, "x", 80},
      {EEXIST, Action::kMakeDir, "x", 5},
      {EEXIST, Action::kRename, "x", 5},
      {EROFS, Action::kWrite, nullptr, 19},
      {ENOMEDIUM, Action::kRead, nullptr, 21},
      {ENXIO, Action::kOpen, "x", 21},
      {ENODEV, Action::kOpen, "x", 21},
      {EIO, Action::kWrite, nullptr, 29},
      {EIO, Action::kRead, nullptr, 30},
      {EIO, Action::kOpen, "x", 31},
      {EAGAIN, Action::kLock, nullptr, 33},
      {ENOLCK, Action::kLock, nullptr, 36},
      {ENOSPC, Action::kCreate, "x", 39},
      {EHOSTDOWN, Action::kOther, nullptr, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "errno " << c.err << " " << (c.name ? c.name : "-"));
    EXPECT_EQ(dos::internal::DosErrorOf(c.err, c.action, c.name), c.expected);
  }
}

// Each row is code, class, action, locus. {32, 10, 2, 2} reads as locked, retry after a delay,
// block device. The numbers are written out, so a change to the enums or to Classify shows up
// here.
TEST_F(DosErrorsTest, EveryFailureRecordsClassActionAndLocus) {
  struct Case {
    dos::Status code;
    uint8_t error_class;
    uint8_t action;
    uint8_t locus;
  } cases[] = {
      {2, 8, 3, 2},   {3, 8, 3, 2},   {5, 3, 3, 2},  {6, 7, 4, 1},
      {19, 11, 7, 2}, {21, 2, 7, 2},  {29, 5, 1, 2}, {32, 10, 2, 2},
      {33, 10, 2, 2}, {80, 12, 3, 2}, {4, 1, 4, 1},  {12, 7, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Fail hands its argument back, which lets callers record and return in one statement.
    EXPECT_EQ(dos::internal::Fail(c.code), c.code);
    const dos::ExtendedError e = dos::LastError();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.error_class, c.error_class);
    EXPECT_EQ(e.action, c.action);
    EXPECT_EQ(e.locus, c.locus);
  }
}

// The failed open records 2 with class 8. The create, open, write and close that follow succeed,
// so the record must still be there afterwards.
TEST_F(DosErrorsTest, ASuccessfulCallLeavesTheLastError) {
  uint16_t h = 0;
  ASSERT_EQ(dos::Open("missing", 0x40, &h), 2);
  ASSERT_EQ(dos::CreateNew("NEW"), 0);
  h = OpenOrFail("NEW", 0x42);
  uint32_t n = 0;
  ASSERT_EQ(dos::Write(h, "x", 1, &n), 0);
  ASSERT_EQ(dos::Close(h), 0);
  EXPECT_EQ(dos::LastError().code, 2);
  EXPECT_EQ(dos::LastError().error_class, 8);
}

}  // namespace
