// An index file's life: create (the header to the byte, what is refused, the
// machine's collate table), open, close and flush, reload, copy and zap.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_call.h"
#include "engine/core/engine_state.h"
#include "engine/index/index_format.h"
#include "engine/index/index_state.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_seams.h"
#include "testing/engine_files.h"
#include "testing/engine_fixture.h"

namespace engine {
namespace {

using dos::seams::Call;
using testing_support::CaseFoldingTable;
using testing_support::Field;
using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using Bytes = std::vector<uint8_t>;

// Data file: tag, CODENUMBER 'B' 4, CODENAME 'C' 11, AMOUNT 'N' 6, FLAG 'C' 2;
// record length 24.
const FieldDescriptor kFields[] = {
    Field("CODENUMBER", 'B', 4), Field("CODENAME", 'C', 11),
    Field("AMOUNT", 'N', 6), Field("FLAG", 'C', 2)};
// KEY_UNIQUE keeps a CODENUMBER key at its own 4 bytes; without it BuildHeader adds 2 bytes to the
// key length.
constexpr uint16_t kTestFlags =
    KEY_SIGNED | KEY_LONG_INT | KEY_UNIQUE;  // 0x8021

// Each test starts with DATA.DBF created and open, its handle in data_. The helpers send one
// request each through testing_support::Call, while State gives direct access to the engine's
// record of an open index, so a test can set up header values and positions that would otherwise
// need a tree.
class IndexLifecycleTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(testing_support::CreateDataFile("DATA.DBF", kFields, 4), 0);
    ASSERT_EQ(testing_support::OpenDataFile("DATA.DBF", &data_), 0);
  }

  uint16_t Create(const char* name, const char* expression, uint16_t flags,
                  uint16_t codepage = 0, uint16_t country = 0,
                  const uint8_t* table = nullptr) {
    // The plain form creates against the fixture's data file; CreateOn exists for the tests that
    // pass another or a bad data handle.
    return CreateOn(data_, name, expression, flags, codepage, country, table);
  }
  uint16_t CreateOn(uint16_t data, const char* name, const char* expression,
                    uint16_t flags, uint16_t codepage = 0, uint16_t country = 0,
                    const uint8_t* table = nullptr) {
    // The braces zero the pack, so a stat left alone by a successful request compares equal to the
    // result 0.
    CreateIndexPack p{};
    p.filename = name;
    p.keyexpression = expression;
    p.datahandle = data;
    p.keyflags = flags;
    p.codepage = codepage;
    p.countrycode = country;
    p.collatetable = table;
    uint16_t result = testing_support::Call(p, OP_CREATE_INDEX);
    EXPECT_EQ(p.stat, result);
    return result;
  }

  // 0xFFFF for data stands for the fixture's data file, so a test of bad handles has to use some
  // other number. The handle is passed back even when the open fails.
  uint16_t Open(const char* name, uint16_t* handle, uint16_t data = 0xFFFF) {
    OpenIndexPack p{};
    p.filename = name;
    // Deny-none sharing lets a test open the same index a second time while the first handle is
    // still open.
    p.mode = OPEN_READ_WRITE | SHARE_DENY_NONE;
    p.datahandle = data == 0xFFFF ? data_ : data;
    uint16_t result = testing_support::Call(p, OP_OPEN_INDEX);
    EXPECT_EQ(p.stat, result);
    if (result != 0) {
      // RequestOpenIndex sets the handle to 0xFFFF before its first check and fills in the real
      // one only after the header has been accepted, so every failure must show 0xFFFF.
      EXPECT_EQ(p.handle, 0xFFFF);
    }
    *handle = p.handle;
    return result;
  }

  // Creates and opens name over CODENUMBER with the test programs' flags.
  uint16_t CreateAndOpen(const char* name) {
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(Create(name, "CODENUMBER", kTestFlags), 0);
    uint16_t handle = 0xFFFF;
    EXPECT_EQ(Open(name, &handle), 0);
    return handle;
  }

  // Serves the requests that need nothing but a handle, whether it names an index or a data file.
  uint16_t OnHandle(uint16_t func, uint16_t handle) {
    HandlePack p{};
    p.handle = handle;
    uint16_t result = testing_support::Call(p, func);
    EXPECT_EQ(p.stat, result);
    return result;
  }

  // Gives the engine's own state, not a copy: what a test writes into header changes what the next
  // flush or close sees. The handle must name an open index, and the reference is of use only
  // while that index stays open.
  IndexState& State(uint16_t handle) {
    IndexState* state = nullptr;
    EXPECT_EQ(LookupIndex(handle, &state), kOk);
    return *state;
  }

  // Counts the occupied slots of the engine's memory block table. Tests compare the count before
  // and after a failing request to see that every block it took was given back.
  static int BlocksInUse() {
    int n = 0;
    for (const MemoryBlockSlot& s : Engine().memory_blocks)
      n += s.address != nullptr;
    return n;
  }

  uint16_t data_ = 0;
};

// The 512 bytes a create of CODENUMBER with flags, code page, country and
// table must write.
Bytes ExpectedHeader(uint16_t flags, uint8_t length, uint16_t codepage,
                     uint16_t country, const uint8_t* table) {
  // Starts from zeros, so any byte that create writes beyond those set here makes the comparison
  // fail. The offsets are literal numbers, so a changed layout constant in the engine shows up as
  // a difference.
  Bytes h(512, 0);
  h[0x000] = 0x14;
  h[0x008] = 1;  // next block
  h[0x00A] = length;
  // A key of length bytes takes length + 5 bytes in a node: for 4 bytes 509 / 9 = 56 keys, for 6
  // bytes 509 / 11 = 46.
  h[0x00B] = static_cast<uint8_t>(509 / (length + 5));
  ix::Put16(&h[0x00C], codepage);
  ix::Put16(&h[0x00E], country);
  // The flags go in as given, so a caller that passes a table must add KEY_COLLATED itself.
  ix::Put16(&h[0x016], flags);
  std::memcpy(&h[0x018], "CODENUMBER", 10);
  h[0x0A1] = 1;
  h[0x0A2] = 'B';
  h[0x0A3] = 4;  // produced bytes; offset 0
  h[0x0A6] = 4;  // the field's width
  // Without a table both the size field and the last 256 bytes stay zero.
  if (table != nullptr) {
    ix::Put16(&h[0x0FE], 256);
    std::memcpy(&h[0x100], table, 256);
  }
  return h;
}

TEST_F(IndexLifecycleTest, CreateWritesTheHeaderToTheByte) {
  const auto fold = CaseFoldingTable();
  // The expression is given in lower case and the flags lack KEY_COLLATED; the stored header must
  // have the upper-case text and the flag, because a code page, a country and a table together
  // cause a table to be stored.
  ASSERT_EQ(Create("A.IX1", "codenumber", kTestFlags, 437, 1, fold.data()), 0);
  EXPECT_EQ(ReadFileBytes("A.IX1"),
            ExpectedHeader(kTestFlags | KEY_COLLATED, 4, 437, 1, fold.data()));
  EXPECT_EQ(ix::KeysPerNode(ReadFileBytes("A.IX1").data()), 56);

  // Without KEY_UNIQUE the stored length is 4 + 2 = 6, which lowers the node capacity from 56 to
  // 46.
  ASSERT_EQ(Create("B.IX1", "CODENUMBER", KEY_SIGNED | KEY_LONG_INT), 0);
  EXPECT_EQ(ReadFileBytes("B.IX1"),
            ExpectedHeader(KEY_SIGNED | KEY_LONG_INT, 6, 0, 0, nullptr));
  EXPECT_EQ(ix::KeysPerNode(ReadFileBytes("B.IX1").data()), 46);

  // A code page without a country (or the reverse) stores no table.
  ASSERT_EQ(Create("C.IX1", "CODENUMBER", kTestFlags, 437, 0, fold.data()), 0);
  // The code page 437 is still stored although the table passed with it is not.
  EXPECT_EQ(ReadFileBytes("C.IX1"),
            ExpectedHeader(kTestFlags, 4, 437, 0, nullptr));
  // KEY_COLLATED from the caller is not stored unless a table is.
  ASSERT_EQ(Create("D.IX1", "CODENUMBER", kTestFlags | KEY_COLLATED), 0);
  // BuildHeader clears the caller's KEY_COLLATED when there is no table, so the flags come out as
  // plain kTestFlags.
  EXPECT_EQ(ReadFileBytes("D.IX1"),
            ExpectedHeader(kTestFlags, 4, 0, 0, nullptr));
}

TEST_F(IndexLifecycleTest, ExpressionIsStoredAsSevenBitUpperCaseText) {
  // The hex escape ends after C6 because L is not a hex digit; a following letter from A to F
  // would be taken into it.
  std::string text = "UPPER(codename) + \xC6LAG";  // 0xC6 & 0x7F = 'F'
  ASSERT_EQ(Create("A.IX1", text.c_str(), KEY_CHARACTER), 0);
  Bytes h = ReadFileBytes("A.IX1");
  EXPECT_STREQ(reinterpret_cast<const char*>(&h[0x018]),
               "UPPER(CODENAME) + FLAG");
  // CODENAME gives 11 bytes, FLAG gives 2, and a key that is not unique has 2 more, 15 in all.
  EXPECT_EQ(h[0x00A], 11 + 2 + 2);
  EXPECT_EQ(h[0x0A1], 2);
  // 0xC3 is 'C' (0x43) with the top bit set, which marks the part taken through UPPER; a plain
  // character part has 'C' alone.
  EXPECT_EQ(h[0x0A2], 0xC3);

  // At most 135 characters are kept; 0x9F and 0xA0 stay zero.
  std::string longest = "CODENAME" + std::string(140, ' ');
  // 148 characters are passed, and the cut falls among the trailing blanks, so what is kept still
  // compiles.
  ASSERT_EQ(Create("B.IX1", longest.c_str(), KEY_CHARACTER), 0);
  h = ReadFileBytes("B.IX1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[0x018]), 135),
            longest.substr(0, 135));
  // The text starts at 0x018, and 0x018 + 135 = 0x09F, so this byte is the zero that ends a text
  // of full length.
  EXPECT_EQ(h[0x09F], 0);
  EXPECT_EQ(h[0x0A0], 0);
}

TEST_F(IndexLifecycleTest, CreateRefusesAndLeavesNoFile) {
  // The two length cases both reach 65, one over the limit. Five CODENAME (55), AMOUNT (6) and
  // CODENUMBER (4) make 65 in a unique key; with FLAG (2) in place of CODENUMBER they make 63, and
  // the 2 bytes of a key that is not unique bring it to 65.
  struct Case {
    const char* what;
    const char* expression;
    uint16_t flags;
    uint16_t status;
  } cases[] = {
      {"flags 0", "CODENUMBER", 0, ERR_BAD_KEY_FLAGS},
      {"flag 0x0004", "CODENUMBER", 0x0004, ERR_BAD_KEY_FLAGS},
      {"flag 0x0100 with valid ones", "CODENUMBER", kTestFlags | 0x0100,
       ERR_BAD_KEY_FLAGS},
      {"no such field", "NOSUCH", kTestFlags, ERR_KEY_EXPRESSION},
      {"empty expression", "", KEY_CHARACTER, ERR_KEY_EXPRESSION},
      {"null expression", nullptr, KEY_CHARACTER, ERR_KEY_EXPRESSION},
      {"two fields in an integer key", "CODENUMBER + AMOUNT", kTestFlags,
       ERR_KEY_EXPRESSION},
      {"65 bytes",
       "CODENAME+CODENAME+CODENAME+CODENAME+CODENAME+AMOUNT+CODENUMBER",
       KEY_UNIQUE | KEY_CHARACTER, ERR_KEY_TOO_LONG},
      {"63 bytes and the enumerator",
       "CODENAME+CODENAME+CODENAME+CODENAME+CODENAME+AMOUNT+FLAG",
       KEY_CHARACTER, ERR_KEY_TOO_LONG},
      // A unique key of no bytes: the file format's keys are 1 to 64 bytes.
      {"a key of 0 bytes", "SUBSTR(CODENAME,1,0)", KEY_UNIQUE | KEY_CHARACTER,
       ERR_KEY_EXPRESSION},
      // An integer taken from bytes past the end of the record.
      {"integer over the last, narrow field", "FLAG", KEY_UNIQUE | KEY_LONG_INT,
       ERR_KEY_EXPRESSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Create("X.IX1", c.expression, c.flags), c.status);
    // BuildHeader refuses all of these before WriteNewFile is reached, so the same name can be
    // used for every case.
    EXPECT_FALSE(FileExists("X.IX1"));
  }
  // What is harmless is accepted: no type bit, 64 bytes, an integer over a
  // narrow field that is not the last.
  EXPECT_EQ(Create("A.IX1", "CODENUMBER", KEY_UNIQUE), 0);
  // The longest key allowed: 55 + 6 + 2 bytes and one more from SUBSTR make 64, and KEY_UNIQUE
  // adds nothing to that.
  EXPECT_EQ(Create("B.IX1",
                   "CODENAME+CODENAME+CODENAME+CODENAME+CODENAME+AMOUNT+FLAG+"
                   "SUBSTR(FLAG,1,1)",
                   KEY_UNIQUE | KEY_CHARACTER),
            0);
  EXPECT_EQ(ReadFileBytes("B.IX1")[0x00A], 64);
  // 509 / (64 + 5) = 7, the smallest capacity a valid key length can give.
  EXPECT_EQ(ReadFileBytes("B.IX1")[0x00B], 7);
  EXPECT_EQ(Create("C.IX1", "CODENAME", KEY_UNIQUE | KEY_LONG_INT), 0);
  // FLAG is the last field and 2 bytes wide, so a short integer just fits, while the long integer
  // refused above would run 2 bytes past the record.
  EXPECT_EQ(Create("D.IX1", "FLAG", KEY_UNIQUE | KEY_SHORT_INT), 0);
  EXPECT_EQ(Create("E.IX1", "AMOUNT", KEY_UNIQUE | KEY_LONG_INT), 0);
}

TEST_F(IndexLifecycleTest, CreateOverAnExistingFileFailsAndLeavesItUntouched) {
  WriteFileBytes("A.IX1", {1, 2, 3});
  // WriteNewFile returns as soon as FileCreateNew fails. Its delete belongs only to files it has
  // made itself; if it also ran here, the file that was already there would be lost.
  EXPECT_EQ(Create("A.IX1", "CODENUMBER", kTestFlags), ERR_FILE_EXISTS);
  EXPECT_EQ(ReadFileBytes("A.IX1"), (Bytes{1, 2, 3}));
}

TEST_F(IndexLifecycleTest, CreateChecksTheDataHandle) {
  uint16_t index = CreateAndOpen("A.IX1");
  // The handle is open but names an index, so the answer differs from that for a handle that is
  // not open.
  EXPECT_EQ(CreateOn(index, "B.IX1", "CODENUMBER", kTestFlags),
            ERR_WRONG_FILE_KIND);
  EXPECT_EQ(CreateOn(200, "B.IX1", "CODENUMBER", kTestFlags),
            ERR_HANDLE_NOT_OPEN);
  // 300 lies beyond the handle table, yet create answers as for a closed handle. Only the open
  // request tests the range first and gives ERR_INVALID_HANDLE.
  EXPECT_EQ(CreateOn(300, "B.IX1", "CODENUMBER", kTestFlags),
            ERR_HANDLE_NOT_OPEN);
  EXPECT_FALSE(FileExists("B.IX1"));
}

TEST_F(IndexLifecycleTest, CreateFailuresReleaseTheWorkBlockAndTheFile) {
  const int blocks = BlocksInUse();
  // The cases follow the order of the work in CreateIndexFile: the block for the header image,
  // then create, open, write and close. Each fault is armed on the first call of its kind, so each
  // stops the request at a later point with more to undo.
  struct Case {
    const char* what;
    void (*arm)();
    uint16_t status;
  } cases[] = {
      {"no memory", [] { dos::seams::FailAllocNth(1, ERR_NOT_ENOUGH_MEMORY); },
       ERR_NOT_ENOUGH_MEMORY},
      {"create refused",
       [] { dos::seams::FailNth(Call::kCreate, 1, ERR_ACCESS_DENIED); },
       ERR_ACCESS_DENIED},
      {"open refused",
       [] { dos::seams::FailNth(Call::kOpen, 1, ERR_SHARING_VIOLATION); },
       ERR_SHARING_VIOLATION},
      {"write fails",
       [] { dos::seams::FailNth(Call::kWrite, 1, ERR_WRITE_FAULT); },
       ERR_WRITE_FAULT},
      {"short write", [] { dos::seams::ShortWriteNth(1, 100); },
       ERR_SHORT_WRITE},
      {"close fails",
       [] { dos::seams::FailNth(Call::kClose, 1, ERR_GENERAL_FAILURE); },
       ERR_GENERAL_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears whatever the case before may have left armed, so each case meets its own fault only.
    dos::seams::Reset();
    c.arm();
    EXPECT_EQ(Create("X.IX1", "CODENUMBER", kTestFlags), c.status);
    dos::seams::Reset();
    // From the open onward the file already exists when the fault strikes, so its absence shows
    // that WriteNewFile deleted it, even after a failed close.
    EXPECT_FALSE(FileExists("X.IX1"));
    // The image block must be freed on the failing paths too, since BlockFree follows WriteNewFile
    // whatever its status.
    EXPECT_EQ(BlocksInUse(), blocks);
  }
}

TEST_F(IndexLifecycleTest, CollateTableFromTheMachine) {
  dos::seams::SetCountry(1, 437);
  dos::CollateAnswer machine{};
  // The expected table is fetched straight from the platform layer, so the test does not depend on
  // what the simulated machine holds in it.
  ASSERT_EQ(dos::CollateTable(1, 437, &machine), 0);
  // 0xFFFF is the -1 that asks for the machine's value, and no table is passed, so code page,
  // country and table all come from the system.
  ASSERT_EQ(Create("A.IX1", "CODENAME", KEY_CHARACTER, 0xFFFF, 0xFFFF), 0);
  EXPECT_EQ(ReadFileBytes("A.IX1"), [&] {
    Bytes h(512, 0);
    h[0x000] = 0x14;
    h[0x008] = 1;
    h[0x00A] = 13;
    // The length is 11 + 2 = 13, so a node holds 509 / 18 = 28 keys.
    h[0x00B] = 509 / 18;
    ix::Put16(&h[0x00C], 437);
    ix::Put16(&h[0x00E], 1);
    ix::Put16(&h[0x016], KEY_CHARACTER | KEY_COLLATED);
    std::memcpy(&h[0x018], "CODENAME", 8);
    h[0x0A1] = 1;
    h[0x0A2] = 'C';
    h[0x0A3] = 11;
    // CODENAME follows the 4 bytes of CODENUMBER, so offsets count from the first field and leave
    // out the tag byte. Unlike the 'B' part in ExpectedHeader, a character part has no width at
    // 0x0A6.
    h[0x0A4] = 4;
    ix::Put16(&h[0x0FE], 256);
    std::memcpy(&h[0x100], machine.table, 256);
    return h;
  }());

  // One -1 is enough to take both values from the system; a caller's table
  // needs neither enhanced mode nor the system's table.
  const auto fold = CaseFoldingTable();
  // The machine now differs from the first half in both values, so the 437 passed below cannot be
  // confused with the system's 850.
  dos::seams::SetCountry(49, 850);
  dos::seams::SetEnhancedMode(false);
  ASSERT_EQ(
      Create("B.IX1", "CODENAME", KEY_CHARACTER, 437, 0xFFFF, fold.data()), 0);
  Bytes h = ReadFileBytes("B.IX1");
  // The explicit 437 gives way to the machine's code page, because the country was asked for with
  // -1.
  EXPECT_EQ(ix::CodePage(h.data()), 850);
  EXPECT_EQ(ix::Country(h.data()), 49);
  // The table fills the header from 0x100 to its end, 256 bytes, and must be the caller's own.
  EXPECT_EQ(Bytes(h.begin() + 0x100, h.end()), Bytes(fold.begin(), fold.end()));
}

TEST_F(IndexLifecycleTest, CollateTableFailures) {
  // 0xFFFF sends the first case to the country information; the others name a code page and a
  // country but pass no table, so the system has to supply it. Its answer must have id 6 and 256
  // entries: 5 fails on the id, 255 on the size.
  struct Case {
    const char* what;
    void (*arm)();
    uint16_t codepage, country;
    uint16_t status;
  } cases[] = {
      {"no country information", [] { dos::seams::FailCountryInfo(1); }, 0xFFFF,
       1, ERR_COUNTRY_INFO},
      {"not enhanced mode", [] { dos::seams::SetEnhancedMode(false); }, 437, 1,
       ERR_NEEDS_ENHANCED_MODE},
      {"table refused", [] { dos::seams::FailCollateTable(1); }, 437, 1,
       ERR_COLLATE_TABLE_CALL},
      {"not a collating table",
       [] { dos::seams::SetCollateAnswerShape(5, 256); }, 437, 1,
       ERR_COLLATE_TABLE_ID},
      {"not 256 entries", [] { dos::seams::SetCollateAnswerShape(6, 255); },
       437, 1, ERR_COLLATE_TABLE_SIZE},
      {"unsupported code page", [] {}, 1, 1, ERR_COLLATE_TABLE_CALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dos::seams::Reset();
    c.arm();
    // Acquisition comes before the flag check.
    EXPECT_EQ(Create("X.IX1", "CODENAME", 0, c.codepage, c.country), c.status);
    // The table is acquired before any file is created, so there is nothing to remove.
    EXPECT_FALSE(FileExists("X.IX1"));
  }
}

TEST_F(IndexLifecycleTest, OpenReportsTheIndex) {
  ASSERT_EQ(Create("A.IX1", "CODENUMBER", kTestFlags), 0);
  Bytes on_disk = ReadFileBytes("A.IX1");
  // The three low bytes differ from one another, so a wrong byte order would show. The count has
  // no tree behind it, which open accepts because it checks the key definition only.
  ix::SetKeyCount(on_disk.data(), 0x012345);
  WriteFileBytes("A.IX1", on_disk);
  uint16_t handle = 0;
  ASSERT_EQ(Open("A.IX1", &handle), 0);

  StatPack stat{};
  stat.index.handle = handle;
  ASSERT_EQ(testing_support::Call(stat.index, OP_STAT_INDEX), 0);
  EXPECT_EQ(stat.index.kind, KIND_INDEX_FILE);
  EXPECT_EQ(stat.index.changed, 0);
  EXPECT_EQ(stat.index.keycount, 0x012345u);
  EXPECT_EQ(stat.index.keylength, 4);
  EXPECT_EQ(stat.index.datahandle, data_);
  EXPECT_EQ(stat.index.recno, 0u);
  EXPECT_NE(stat.index.stateid, 0);
  // Unique among open handles of either kind.
  StatPack data_report{};
  data_report.data.handle = data_;
  ASSERT_EQ(testing_support::Call(data_report.data, OP_STAT_DATA), 0);
  // The unary plus passes plain values to the macro instead of references to the pack's fields.
  EXPECT_NE(+data_report.data.stateid, +stat.index.stateid);
  EXPECT_EQ(stat.index.codepage, 0);
  EXPECT_EQ(stat.index.countrycode, 0);
  EXPECT_EQ(stat.index.collatesize, 0);
  EXPECT_EQ(stat.index.keyflags, kTestFlags);
  // Request 13 on an index handle gives the same report.
  StatPack same{};
  same.index.handle = handle;
  ASSERT_EQ(testing_support::Call(same.index, OP_STAT_DATA), 0);
  // The comparison starts at kind, and the size is cut by 6 for the bytes in front of it.
  EXPECT_EQ(
      std::memcmp(&same.index.kind, &stat.index.kind, sizeof stat.index - 6),
      0);

  HandleInfoPack info{};
  info.handle = handle;
  ASSERT_EQ(testing_support::Call(info, OP_STAT_HANDLE), 0);
  EXPECT_EQ(info.kind, KIND_INDEX_FILE);
  EXPECT_STREQ(info.filename, "A.IX1");
  // Open reads block 0 only; 0 here means that no node is buffered.
  EXPECT_EQ(State(handle).buffered_node, 0);
}

TEST_F(IndexLifecycleTest, OpenChecksItsHandlesAndFile) {
  ASSERT_EQ(Create("A.IX1", "CODENUMBER", kTestFlags), 0);
  uint16_t index = 0;
  ASSERT_EQ(Open("A.IX1", &index), 0);
  uint16_t handle = 0;
  // 256 fails the range test at the top of RequestOpenIndex, while 254 is within the table and
  // fails in the lookup of the data file.
  EXPECT_EQ(Open("A.IX1", &handle, 256), ERR_INVALID_HANDLE);
  EXPECT_EQ(Open("A.IX1", &handle, 254), ERR_HANDLE_NOT_OPEN);
  EXPECT_EQ(Open("A.IX1", &handle, index), ERR_WRONG_FILE_KIND);
  EXPECT_EQ(Open("NONE.IX1", &handle), ERR_FILE_NOT_FOUND);

  const int blocks = BlocksInUse();
  // The file is already open when the block for the index state is asked for, so this failure has
  // to close it again.
  dos::seams::FailAllocNth(1, ERR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(Open("A.IX1", &handle), ERR_NOT_ENOUGH_MEMORY);
  dos::seams::FailNth(Call::kRead, 1, ERR_READ_FAULT);
  EXPECT_EQ(Open("A.IX1", &handle), ERR_READ_FAULT);
  EXPECT_EQ(BlocksInUse(), blocks);
  // Every failed open closed its file again: a deny-all open succeeds.
  ASSERT_EQ(OnHandle(OP_CLOSE_INDEX, index), 0);
  FilePack raw{};
  raw.filename = "A.IX1";
  raw.mode = OPEN_READ_WRITE | SHARE_DENY_ALL;
  ASSERT_EQ(testing_support::Call(raw, OP_FILE_OPEN), 0);
  ASSERT_EQ(testing_support::Call(raw, OP_FILE_CLOSE), 0);
}

TEST_F(IndexLifecycleTest, OpenRefusesAHeaderThatWouldLeadOutOfBounds) {
  ASSERT_EQ(Create("GOOD.IX1", "CODENAME + AMOUNT", KEY_CHARACTER),
            0);  // L = 19
  const Bytes good = ReadFileBytes("GOOD.IX1");
  // The good header has length 11 + 6 + 2 = 19 and capacity 509 / 24 = 21, so 22 is one too many
  // and 10 too few. The size at 0x0FE is a little-endian word: a 1 in its low byte gives 1, a 1 in
  // its high byte gives 256, a full table's size that the flags do not announce.
  struct Case {
    const char* what;
    uint32_t offset;
    uint8_t value;
    uint16_t status;
  } cases[] = {
      {"key length 0", 0x00A, 0, ERR_KEY_EXPRESSION},
      {"key length 200", 0x00A, 200, ERR_KEY_TOO_LONG},
      {"key length off the parts", 0x00A, 18, ERR_KEY_EXPRESSION},
      {"keys per node too many", 0x00B, 22, ERR_KEY_EXPRESSION},
      {"part count 17", 0x0A1, 17, ERR_KEY_EXPRESSION},
      {"part beyond the record", 0x0A8, 18, ERR_KEY_EXPRESSION},
      // Definitions create never writes: the engine and the index checker
      // judge a key definition by the same rules.
      {"fewer keys per node", 0x00B, 10, ERR_KEY_EXPRESSION},
      {"collate size without a table", 0x0FE, 1, ERR_KEY_EXPRESSION},
      {"a table without KEY_COLLATED", 0x0FF, 1, ERR_KEY_EXPRESSION},
      {"key flags 0", 0x016, 0x00, ERR_KEY_EXPRESSION},
      {"an unknown flag bit", 0x016, 0x06, ERR_KEY_EXPRESSION},
      {"a long integer over two character parts", 0x016, 0x20,
       ERR_KEY_EXPRESSION},
      // The signature is not examined; the definition stands without it.
      {"signature", 0x000, 0x00, 0},
  };
  const int blocks = BlocksInUse();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    bad[c.offset] = c.value;
    WriteFileBytes("BAD.IX1", bad);
    uint16_t handle = 0;
    EXPECT_EQ(Open("BAD.IX1", &handle), c.status);
    if (c.status == 0) {
      EXPECT_EQ(OnHandle(OP_CLOSE_INDEX, handle), 0);
    }
    // Holds for the refused headers and for the accepted one, which has been closed by now.
    EXPECT_EQ(BlocksInUse(), blocks);
  }
  // A file shorter than its header.
  WriteFileBytes("BAD.IX1", Bytes(good.begin(), good.begin() + 511));
  // 511 bytes is one short of a header, so the read succeeds but LoadHeader refuses the count.
  uint16_t handle = 0;
  EXPECT_EQ(Open("BAD.IX1", &handle), ERR_SHORT_READ);
  // The definition must fit the data file it is opened against.
  const FieldDescriptor one[] = {Field("CODENAME", 'C', 11)};
  ASSERT_EQ(testing_support::CreateDataFile("SMALL.DBF", one, 1), 0);
  uint16_t small = 0;
  ASSERT_EQ(testing_support::OpenDataFile("SMALL.DBF", &small), 0);
  // A record of SMALL.DBF has 12 bytes with its tag, but the key's second part starts 15 bytes
  // into the fields.
  EXPECT_EQ(Open("GOOD.IX1", &handle, small), ERR_KEY_EXPRESSION);
}

TEST_F(IndexLifecycleTest, CloseWritesTheChangedHeaderBytesOnly) {
  uint16_t handle = CreateAndOpen("A.IX1");
  const Bytes before = ReadFileBytes("A.IX1");
  IndexState& state = State(handle);
  ix::SetRoot(state.header, 7);
  ix::SetKeyCount(state.header, 0x020304);
  ix::SetNextBlock(state.header, 9);
  state.header[0x018] = 'X';  // not one of the first 24 bytes: never written
  // Direct writes to the header do not mark it, and without the mark close would write nothing.
  state.header_changed = 1;

  dos::seams::FailNth(Call::kWrite, 1, ERR_WRITE_FAULT);
  // A close that cannot write the header fails and keeps the index open, so the changes in memory
  // are not lost and the caller can try again.
  EXPECT_EQ(OnHandle(OP_CLOSE_INDEX, handle), ERR_WRITE_FAULT);
  EXPECT_EQ(ReadFileBytes("A.IX1"), before);
  ASSERT_EQ(OnHandle(OP_FLUSH_INDEX_HEADER, handle), 0);  // still open

  // The flush above cleared the mark, so it is set again to make the close write.
  state.header_changed = 1;
  ASSERT_EQ(OnHandle(OP_CLOSE_INDEX, handle), 0);
  Bytes after = ReadFileBytes("A.IX1");
  Bytes expected = before;
  ix::SetRoot(expected.data(), 7);
  ix::SetKeyCount(expected.data(), 0x020304);
  ix::SetNextBlock(expected.data(), 9);
  // The 'X' at 0x018 is missing from the file: it is byte 24, the first one past the bytes that
  // are written.
  EXPECT_EQ(after, expected);
  EXPECT_EQ(OnHandle(OP_CLOSE_INDEX, handle), ERR_HANDLE_NOT_OPEN);
  EXPECT_EQ(OnHandle(OP_CLOSE_INDEX, data_), ERR_WRONG_FILE_KIND);
}

TEST_F(IndexLifecycleTest, FlushWritesOnlyWhenChanged) {
  uint16_t handle = CreateAndOpen("A.IX1");
  IndexState& state = State(handle);
  // The count is changed without the mark, so the flush must succeed without a write and leave 0
  // in the file.
  ix::SetKeyCount(state.header, 5);
  const uint32_t writes = dos::seams::CallCount(Call::kWrite);
  ASSERT_EQ(OnHandle(OP_FLUSH_INDEX_HEADER, handle), 0);
  EXPECT_EQ(dos::seams::CallCount(Call::kWrite), writes);
  EXPECT_EQ(ix::KeyCount(ReadFileBytes("A.IX1").data()), 0u);

  state.header_changed = 1;
  dos::seams::ShortWriteNth(1, 10);
  EXPECT_EQ(OnHandle(OP_FLUSH_INDEX_HEADER, handle), ERR_SHORT_WRITE);
  // A short write keeps the mark, so the next flush writes the header again instead of leaving it
  // half done.
  EXPECT_EQ(state.header_changed, 1);
  ASSERT_EQ(OnHandle(OP_FLUSH_INDEX_HEADER, handle), 0);
  EXPECT_EQ(state.header_changed, 0);
  EXPECT_EQ(ix::KeyCount(ReadFileBytes("A.IX1").data()), 5u);
}

TEST_F(IndexLifecycleTest, ShutdownClosesIndexesWritingChangedHeaders) {
  uint16_t handle = CreateAndOpen("A.IX1");
  IndexState& state = State(handle);
  ix::SetKeyCount(state.header, 3);
  state.header_changed = 1;
  testing_support::StopEngine();
  EXPECT_EQ(ix::KeyCount(ReadFileBytes("A.IX1").data()), 3u);
  // The slot is empty after the stop, and state must not be used any more.
  EXPECT_EQ(OpenFile(handle), nullptr);
  // The engine runs again before the fixture is torn down.
  testing_support::RestartEngine();
}

TEST_F(IndexLifecycleTest, ReloadTakesTheFileHeaderButKeepsPositionAndFlag) {
  uint16_t handle = CreateAndOpen("A.IX1");
  IndexState& state = State(handle);
  // Stands for a program in the middle of a walk whose file another program then changes.
  state.buffered_node = 3;
  state.current_node = 3;
  state.current_recno = 12;
  state.header_changed = 1;
  Bytes disk = ReadFileBytes("A.IX1");
  ix::SetRoot(disk.data(), 2);
  ix::SetKeyCount(disk.data(), 40);
  ix::SetNextBlock(disk.data(), 3);
  WriteFileBytes("A.IX1", disk);

  ASSERT_EQ(OnHandle(OP_READ_INDEX_HEADER, handle), 0);
  EXPECT_EQ(Bytes(state.header, state.header + 512), disk);
  // The buffered node may be out of date once the file has changed, so it is dropped; the position
  // stays and the node is to be read again.
  EXPECT_EQ(state.buffered_node, 0);
  EXPECT_EQ(state.current_node, 3);
  EXPECT_EQ(state.current_recno, 12u);
  // The mark survives although the header now equals the file's, so a later flush still writes.
  EXPECT_EQ(state.header_changed, 1);

  // A read that fails, comes short or brings another key definition leaves
  // the image as it was.
  state.buffered_node = 3;
  dos::seams::FailNth(Call::kRead, 1, ERR_READ_FAULT);
  EXPECT_EQ(OnHandle(OP_READ_INDEX_HEADER, handle), ERR_READ_FAULT);
  // The buffer is dropped even when the read fails, while the header stays as it was.
  EXPECT_EQ(state.buffered_node, 0);
  // Length, part and capacity agree with one another here (509 / (2 + 5) = 72), but they differ
  // from the definition the index was opened with. Taking them over would change the key layout
  // under an open index.
  Bytes other = disk;
  other[0x0A3] = 2;  // the part now produces 2 bytes
  other[0x00A] = 2;
  other[0x00B] = 509 / 7;
  ix::SetKeyCount(other.data(), 41);
  WriteFileBytes("A.IX1", other);
  EXPECT_EQ(OnHandle(OP_READ_INDEX_HEADER, handle), ERR_KEY_EXPRESSION);
  WriteFileBytes("A.IX1", Bytes(disk.begin(), disk.begin() + 100));
  EXPECT_EQ(OnHandle(OP_READ_INDEX_HEADER, handle), ERR_SHORT_READ);
  // The count is still 40, not the 41 of the refused header, so nothing was copied before the
  // checks were done.
  EXPECT_EQ(Bytes(state.header, state.header + 512), disk);
}

TEST_F(IndexLifecycleTest, CopyMakesAnEmptyIndexWithTheSameDefinition) {
  dos::seams::SetCountry(1, 437);
  ASSERT_EQ(Create("A.IX1", "UPPER(CODENAME)+SUBSTR(AMOUNT,2,3)", KEY_CHARACTER,
                   0xFFFF, 0xFFFF),
            0);
  uint16_t handle = 0;
  ASSERT_EQ(Open("A.IX1", &handle), 0);
  IndexState& state = State(handle);
  // Root and count are changed in memory only; a copy that took more than the definition would
  // carry them into the new file.
  ix::SetRoot(state.header, 4);
  ix::SetKeyCount(state.header, 9);
  state.header_changed = 1;
  // The changed header has not been flushed, so the file still is the empty index as created,
  // which is just what the copy must look like.
  const Bytes original = ReadFileBytes("A.IX1");

  // The machine's setting now differs; the copy keeps the stored table.
  dos::seams::SetCountry(49, 850);
  CopyIndexPack copy{};
  copy.handle = handle;
  copy.filename = "B.IX1";
  ASSERT_EQ(testing_support::Call(copy, OP_COPY_INDEX_HEADER), 0);
  // The copy passes the stored code page, country and table as a caller would, so the machine's
  // new setting is not consulted.
  EXPECT_EQ(ReadFileBytes("B.IX1"), original);

  // Without a table the copy has none either.
  uint16_t plain = CreateAndOpen("C.IX1");
  copy.handle = plain;
  copy.filename = "D.IX1";
  ASSERT_EQ(testing_support::Call(copy, OP_COPY_INDEX_HEADER), 0);
  EXPECT_EQ(ReadFileBytes("D.IX1"), ReadFileBytes("C.IX1"));

  copy.filename = "D.IX1";
  EXPECT_EQ(testing_support::Call(copy, OP_COPY_INDEX_HEADER), ERR_FILE_EXISTS);
  copy.handle = data_;
  EXPECT_EQ(testing_support::Call(copy, OP_COPY_INDEX_HEADER),
            ERR_WRONG_FILE_KIND);
  // The definition is compiled again against the data file, which must be
  // open.
  copy.handle = plain;
  copy.filename = "E.IX1";
  // The index remembers the data file by handle only, so after this close the copy fails in
  // LookupDataFile, before a file is made.
  ASSERT_EQ(OnHandle(OP_CLOSE_DATA, data_), 0);
  EXPECT_EQ(testing_support::Call(copy, OP_COPY_INDEX_HEADER),
            ERR_HANDLE_NOT_OPEN);
  EXPECT_FALSE(FileExists("E.IX1"));
}

TEST_F(IndexLifecycleTest, ZapEmptiesTheIndexOnDisk) {
  uint16_t handle = CreateAndOpen("A.IX1");
  IndexState& state = State(handle);
  // Sets up a header and a position as if a tree were in use. It is called again after the failed
  // zap, which puts back the four header fields but not the position it has cleared.
  auto fill = [&] {
    ix::SetRoot(state.header, 5);
    ix::SetKeyCount(state.header, 77);
    ix::SetFreeHead(state.header, 4);
    ix::SetNextBlock(state.header, 8);
    state.buffered_node = 5;
    state.current_node = 5;
    state.current_index = 2;
    state.depth = 2;
    state.current_recno = 9;
  };
  fill();
  // Zap has to set the mark itself, or its flush would write nothing.
  state.header_changed = 0;
  Bytes disk = ReadFileBytes("A.IX1");
  disk.resize(8 * 512, 0xEE);  // blocks a tree would have used
  WriteFileBytes("A.IX1", disk);

  dos::seams::FailNth(Call::kWrite, 1, ERR_WRITE_FAULT);
  EXPECT_EQ(OnHandle(OP_ZAP_INDEX, handle), ERR_WRITE_FAULT);
  // If the old values were not put back, memory would show an empty index while the file still
  // held the tree.
  EXPECT_EQ(ix::Root(state.header), 5);
  EXPECT_EQ(ix::KeyCount(state.header), 77u);
  EXPECT_EQ(ix::FreeHead(state.header), 4);
  EXPECT_EQ(ix::NextBlock(state.header), 8);
  EXPECT_EQ(ReadFileBytes("A.IX1"), disk);

  fill();
  ASSERT_EQ(OnHandle(OP_ZAP_INDEX, handle), 0);
  EXPECT_EQ(state.header_changed, 0);
  EXPECT_EQ(state.buffered_node, 0);
  EXPECT_EQ(state.current_node, 0);
  EXPECT_EQ(state.current_index, 0);
  EXPECT_EQ(state.depth, 0);
  EXPECT_EQ(state.current_recno, 0u);
  Bytes after = ReadFileBytes("A.IX1");
  ASSERT_EQ(after.size(), disk.size());  // the file keeps its length
  EXPECT_EQ(ix::Root(after.data()), 0);
  EXPECT_EQ(ix::KeyCount(after.data()), 0u);
  EXPECT_EQ(ix::FreeHead(after.data()), 0);
  // Block 1 is the first after the header, so new nodes overwrite the old blocks from the start.
  EXPECT_EQ(ix::NextBlock(after.data()), 1);
  // Only the first 24 bytes change; the definition and the old blocks stay as they were.
  EXPECT_TRUE(std::equal(after.begin() + 24, after.end(), disk.begin() + 24));
}

TEST_F(IndexLifecycleTest, EveryIndexRequestChecksItsHandle) {
  uint16_t handle = CreateAndOpen("A.IX1");
  const uint16_t funcs[] = {OP_CLOSE_INDEX, OP_READ_INDEX_HEADER,
                            OP_FLUSH_INDEX_HEADER, OP_ZAP_INDEX,
                            OP_COPY_INDEX_HEADER};
  for (uint16_t func : funcs) {
    SCOPED_TRACE(func);
    // The copy request's pack has a filename besides the handle, so one pack serves all five
    // requests.
    CopyIndexPack p{};
    p.filename = "B.IX1";
    p.handle = 250;
    EXPECT_EQ(testing_support::Call(p, func), ERR_HANDLE_NOT_OPEN);
    p.handle = 999;
    EXPECT_EQ(testing_support::Call(p, func), ERR_HANDLE_NOT_OPEN);
    p.handle = data_;
    EXPECT_EQ(testing_support::Call(p, func), ERR_WRONG_FILE_KIND);
    // An index that request 66 holds marked answers as a data file would.
    State(handle).base.kind = kKindIndexUnchanged;
    p.handle = handle;
    EXPECT_EQ(testing_support::Call(p, func), ERR_WRONG_FILE_KIND);
    // The kind is put back through OpenFile because LookupIndex refuses the marked index; without
    // this, State would fail in the next round.
    OpenFile(handle)->kind = kKindIndex;
  }
  EXPECT_FALSE(FileExists("B.IX1"));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// With the tree's requests: what stores do to the header reaches the file at
// close, and emptying forgets every key.
class IndexWithKeysTest : public IndexLifecycleTest {
 protected:
  // Sends one key request. key_ is the input of a store and receives the key found by a walk, so
  // value matters only to requests that read it.
  uint16_t Key(uint16_t func, uint16_t handle, int32_t value,
               uint32_t recno = 0) {
    AccessPack p{};
    p.handle = handle;
    p.recno = recno;
    std::memcpy(key_, &value, 4);
    p.keybuffer = key_;
    uint16_t result = testing_support::Call(p, func);
    EXPECT_EQ(p.stat, result);
    return result;
  }
  // 64 bytes is the longest key, so any key the engine returns fits.
  uint8_t key_[64] = {};
};

TEST_F(IndexWithKeysTest, StoredKeysReachTheFileAtClose) {
  uint16_t handle = CreateAndOpen("A.IX1");
  const Bytes created = ReadFileBytes("A.IX1");
  ASSERT_EQ(Key(OP_STORE_KEY, handle, 5, 1), 0);
  Bytes open_file = ReadFileBytes("A.IX1");
  // The header and one node, 512 bytes each: the first key makes block 1 the root.
  ASSERT_EQ(open_file.size(), 1024u);
  // Bytes 0-23 follow every changing request (a program killed now leaves
  // a whole index); the rest is as created.
  EXPECT_EQ(ix::Root(open_file.data()), 1);
  EXPECT_EQ(ix::KeyCount(open_file.data()), 1u);
  EXPECT_TRUE(std::equal(created.begin() + ix::kDynamicHeaderBytes,
                         created.end(),
                         open_file.begin() + ix::kDynamicHeaderBytes));

  ASSERT_EQ(OnHandle(OP_CLOSE_INDEX, handle), 0);
  Bytes closed = ReadFileBytes("A.IX1");
  EXPECT_EQ(ix::Root(closed.data()), 1);
  EXPECT_EQ(ix::KeyCount(closed.data()), 1u);
  EXPECT_EQ(ix::FreeHead(closed.data()), 0);
  // Block 1 is taken by the root, so the next new block is 2.
  EXPECT_EQ(ix::NextBlock(closed.data()), 2);
  EXPECT_TRUE(
      std::equal(created.begin() + 24, created.end(), closed.begin() + 24));
}

TEST_F(IndexWithKeysTest, ZapForgetsEveryKey) {
  uint16_t handle = CreateAndOpen("A.IX1");
  // The record numbers come out as 4, 1 and 4, since -5 & 3 and 7 & 3 are both 3; the keys differ,
  // the records need not.
  for (int32_t v : {-5, 0, 7})
    ASSERT_EQ(Key(OP_STORE_KEY, handle, v, 1 + (v & 3)), 0);
  ASSERT_EQ(OnHandle(OP_ZAP_INDEX, handle), 0);
  EXPECT_EQ(Key(OP_NEXT_KEY, handle, 0), ERR_INDEX_EMPTY);
  ASSERT_EQ(Key(OP_STORE_KEY, handle, 3, 9), 0);
  // The store leaves the position on the new key, and with the old ones gone nothing follows it; a
  // surviving 7 would be found here.
  EXPECT_EQ(Key(OP_NEXT_KEY, handle, 0), ERR_END_OF_INDEX);
  EXPECT_EQ(Key(OP_FIRST_KEY, handle, 0), 0);
  int32_t first = 0;
  std::memcpy(&first, key_, 4);
  // A surviving -5 or 0 would sort before 3 and come first.
  EXPECT_EQ(first, 3);
  // The new root took block 1 again, because zap had set the next block back to 1.
  EXPECT_EQ(ix::NextBlock(State(handle).header), 2);
}

}  // namespace
}  // namespace engine
