// The unit journal with a program that died inside request 65: killed just
// before the unit's commit (everything written, the live mark still set),
// the next program that opens the data file alone finds the record not
// counted and neither index holding its key; killed after it, both keys and
// the count. The indexes are found again by their names beside the data
// file, whatever folder the next program names it from.
#include "engine/core/unit_journal.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/file_services.h"
#include "engine/data/data_file.h"
#include "engine/index/index_journal.h"
#include "platform/dos/dos_seams.h"
#include "testing/engine_fixture.h"
#include "testing/lock_fixture.h"

namespace {

using namespace lock_testing;

struct Opened {
  uint16_t data = 0, unique = 0, group = 0;
};

// Opens the shared files of folder (ending in a backslash, or empty).
uint16_t OpenIn(const std::string& folder, Opened* o) {
  if (const uint16_t s = testing_support::OpenDataFile(
          (folder + kDataName).c_str(), &o->data, kShared))
    return s;
  if (const uint16_t s = testing_support::OpenIndexFile(
          (folder + kUniqueName).c_str(), o->data, &o->unique, kShared))
    return s;
  return testing_support::OpenIndexFile((folder + kGroupName).c_str(), o->data,
                                        &o->group, kShared);
}

class UnitJournalTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directory("SUB");
    std::filesystem::current_path("SUB");
    ASSERT_EQ(CreateFiles(), 0);
    std::filesystem::current_path("..");
  }

  // A child opens the files through SUB\ and stores record n with both
  // keys, killed before its kill_before-th file-changing call of the request
  // (0: never); returns the calls an undisturbed child makes.
  uint32_t Insert(uint32_t n, uint32_t kill_before) {
    auto* changes = static_cast<uint32_t*>(mmap(
        nullptr, 4, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    const pid_t pid = fork();
    if (pid == 0) {
      Opened o;
      if (OpenIn("SUB\\", &o) != 0) _exit(1);
      dos::seams::Reset();
      dos::seams::KillBeforeChange(kill_before);
      Bytes record = Record(IdOf(1, n), "GG");
      std::array<uint8_t, 64> keys[2]{};
      AccessPack chain[2]{};
      const uint16_t handles[] = {o.unique, o.group};
      for (int i = 0; i < 2; ++i) {
        chain[i].handle = handles[i];
        chain[i].recbuffer = record.data();
        chain[i].keybuffer = keys[i].data();
        chain[i].nextpack = i == 0 ? &chain[1] : nullptr;
      }
      const uint16_t result = Call(chain[0], OP_INSERT);
      *changes = dos::seams::ChangeCount();
      _exit(result == 0 ? 0 : 2);  // dies with the files open
    }
    int status = 0;
    (void)waitpid(pid, &status, 0);
    const uint32_t made = *changes;
    munmap(changes, 4);
    EXPECT_TRUE(kill_before == 0 ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                                 : WIFSIGNALED(status));
    return made;
  }
};

TEST_F(UnitJournalTest, ADeadUnitIsRolledBackWholeFromAnotherFolder) {
  ASSERT_GT(Insert(1, 0), 0u);
  const uint32_t changes = Insert(2, 0);
  ASSERT_GT(changes, 3u);

  // Killed before the unit's last change (the commit), one in its middle,
  // its first; then not killed.
  for (const uint32_t kill_before : {changes, changes / 2, 1u, 0u}) {
    SCOPED_TRACE(kill_before);
    Insert(3, kill_before);
    const uint32_t records = kill_before == 0 ? 3 : 2;
    std::filesystem::current_path("SUB");
    Opened o;
    ASSERT_EQ(OpenIn("", &o), 0);
    EXPECT_EQ(RecordCountOf(o.data), records);
    EXPECT_EQ(KeyCountOf(o.unique), records);
    EXPECT_EQ(KeyCountOf(o.group), records);
    for (uint16_t h : {o.group, o.unique, o.data})
      ASSERT_EQ(OnHandle(h == o.data ? OP_CLOSE_DATA : OP_CLOSE_INDEX, h), 0);
    EXPECT_FALSE(testing_support::FileExists(std::string(kDataName) + "-unit"));
    std::filesystem::current_path("..");
  }
}

// A range saved again, longer, after a write to its first bytes: the
// rollback writes the later save back first, so that the earlier one puts
// back what was there before the unit.
TEST_F(UnitJournalTest, ARangeSavedAgainLongerGoesBackToWhatWasFirst) {
  ASSERT_GT(Insert(1, 0), 0u);
  const std::string index_name = std::string("SUB/") + kUniqueName;
  const Bytes before = testing_support::ReadFileBytes(index_name);
  const pid_t pid = fork();
  if (pid == 0) {
    Opened o;
    engine::DataFileState* data = nullptr;
    if (OpenIn("SUB\\", &o) != 0 || engine::LookupDataFile(o.data, &data) != 0)
      _exit(1);
    engine::BeginRequestUnit(*data);
    const Bytes first(10, 0xA1), second(100, 0xB2);
    if (engine::UnitSaveRange(o.unique, 512, 10) != 0 ||
        engine::FileWriteAt(o.unique, 512, first.data(), 10) != 0 ||
        engine::UnitSaveRange(o.unique, 512, 10) != 0 ||
        engine::UnitSaveRange(o.unique, 512, 100) != 0 ||
        engine::FileWriteAt(o.unique, 512, second.data(), 100) != 0)
      _exit(2);
    _exit(0);  // dies in the unit
  }
  int status = 0;
  (void)waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_NE(testing_support::ReadFileBytes(index_name), before);
  std::filesystem::current_path("SUB");
  Opened o;
  ASSERT_EQ(OpenIn("", &o), 0);
  for (uint16_t h : {o.group, o.unique, o.data})
    ASSERT_EQ(OnHandle(h == o.data ? OP_CLOSE_DATA : OP_CLOSE_INDEX, h), 0);
  std::filesystem::current_path("..");
  EXPECT_EQ(testing_support::ReadFileBytes(index_name), before);
}

}  // namespace
