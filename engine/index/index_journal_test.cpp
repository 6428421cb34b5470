// The index journal with a program that died in the middle of a change: the
// change is rolled back by the next program that opens the index alone, by
// the last one that closes it, or by one that locks it; never by an open
// while another program has the index open, which may be the writer.
//
// The dead program's files are made here: a change is opened in the journal
// (JournalBlock saves the root's image), the journal's bytes are kept, and
// after a clean close the index is written back with its root overwritten
// and the kept journal beside it.
#include "engine/index/index_journal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/core/file_services.h"
#include "engine/index/index_check.h"
#include "engine/index/index_format.h"
#include "engine/index/index_state.h"
#include "testing/engine_fixture.h"
#include "testing/lock_fixture.h"

namespace {

using namespace lock_testing;
using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

const std::string kJournal = std::string(kUniqueName) + "-journal";

// A child that holds the files open until told to close them.
struct Holder {
  pid_t pid = -1;
  int tell = -1;
  void Start() {
    int down[2], up[2];
    ASSERT_EQ(pipe(down), 0);
    ASSERT_EQ(pipe(up), 0);
    pid = fork();
    if (pid == 0) {
      Program p;
      const char ready = p.Open() == 0 ? 'R' : 'X';
      (void)!write(up[1], &ready, 1);
      char c = 0;
      (void)!read(down[0], &c, 1);
      _exit(p.Close() == 0 ? 0 : 1);
    }
    close(down[0]);
    close(up[1]);
    tell = down[1];
    char ready = 0;
    ASSERT_EQ(read(up[0], &ready, 1), 1);
    close(up[0]);
    ASSERT_EQ(ready, 'R');
  }
  int Stop() {
    const char c = 'Q';
    (void)!write(tell, &c, 1);
    close(tell);
    int status = 0;
    (void)waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

class JournalTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(CreateFiles(), 0);
    Program p;
    ASSERT_EQ(p.Open(), 0);
    for (uint32_t n = 0; n < 300; ++n)
      ASSERT_EQ(p.Insert(Record(IdOf(1, n), "GG")), 0);
    ASSERT_EQ(p.Close(), 0);
    sound_ = ReadFileBytes(kUniqueName);
    EXPECT_FALSE(FileExists(kJournal));  // the last close deleted it

    ASSERT_EQ(p.Open(), 0);
    engine::IndexState* index = nullptr;
    ASSERT_EQ(engine::LookupIndex(p.unique, &index), 0);
    const uint16_t root = engine::ix::Root(index->header);
    ASSERT_EQ(engine::JournalBlock(*index, root), 0);
    journal_ = ReadFileBytes(kJournal);
    ASSERT_EQ(p.Close(), 0);
    damaged_ = sound_;
    damaged_[root * 512] = 0xFF;  // more entries than a node holds
  }

  // What the dead writer left: its change live, the root half written.
  void LeaveDeadWriter() {
    WriteFileBytes(kUniqueName, damaged_);
    WriteFileBytes(kJournal, journal_);
  }

  // Whether a fresh open finds the unique index sound.
  bool Sound(Program& p) {
    engine::IndexState* index = nullptr;
    engine::IndexCheckReport report{};
    return engine::LookupIndex(p.unique, &index) == 0 &&
           engine::CheckIndex(*index, &report) == 0;
  }

  // Another program opens the files, then the writer dies, then p opens.
  void OpenBesideHolder(Holder* holder, Program* p) {
    holder->Start();
    if (HasFatalFailure()) return;
    LeaveDeadWriter();
    ASSERT_EQ(p->Open(), 0);
  }

  Bytes sound_, damaged_, journal_;
};

TEST_F(JournalTest, TheNextLonelyOpenRollsBack) {
  LeaveDeadWriter();
  Program p;
  ASSERT_EQ(p.Open(), 0);
  EXPECT_TRUE(Sound(p));
  EXPECT_EQ(ReadFileBytes(kUniqueName), sound_);
  ASSERT_EQ(p.Close(), 0);
  EXPECT_FALSE(FileExists(kJournal));
}

TEST_F(JournalTest, AnOpenBesideAnotherProgramLeavesItToTheLastClose) {
  Holder holder;
  Program p;
  OpenBesideHolder(&holder, &p);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(Sound(p));  // not alone: the change may be a living writer's
  ASSERT_EQ(p.Close(), 0);
  EXPECT_NE(ReadFileBytes(kUniqueName), sound_);
  EXPECT_TRUE(FileExists(kJournal));
  EXPECT_EQ(holder.Stop(), 0);  // the last close rolls back and deletes
  EXPECT_EQ(ReadFileBytes(kUniqueName), sound_);
  EXPECT_FALSE(FileExists(kJournal));
}

TEST_F(JournalTest, ALockRollsBackWhileOthersHaveTheIndexOpen) {
  Holder holder;
  Program p;
  OpenBesideHolder(&holder, &p);
  if (HasFatalFailure()) return;
  ASSERT_EQ(p.Chained(OP_LOCK_INDEX), 0);
  EXPECT_TRUE(Sound(p));
  EXPECT_EQ(ReadFileBytes(kUniqueName), sound_);
  ASSERT_EQ(p.Chained(OP_UNLOCK_INDEX), 0);
  ASSERT_EQ(p.Close(), 0);
  EXPECT_EQ(holder.Stop(), 0);
  EXPECT_FALSE(FileExists(kJournal));
}

// A change whose first write is a block the old tree does not use still
// saves the old blocks it overwrites after it, whatever the change before
// it saved.
TEST_F(JournalTest, AChangeOpenedByANewBlockSavesTheOldOnesAfterIt) {
  Program p;
  ASSERT_EQ(p.Open(), 0);
  engine::IndexState* index = nullptr;
  ASSERT_EQ(engine::LookupIndex(p.unique, &index), 0);
  const uint16_t root = engine::ix::Root(index->header);
  ASSERT_EQ(engine::JournalBlock(*index, root), 0);
  ASSERT_EQ(engine::CommitJournal(*index), 0);
  ASSERT_EQ(engine::JournalBlock(*index, engine::ix::NextBlock(index->header)),
            0);
  ASSERT_EQ(engine::JournalBlock(*index, root), 0);
  journal_ = ReadFileBytes(kJournal);
  ASSERT_EQ(p.Close(), 0);
  LeaveDeadWriter();
  ASSERT_EQ(p.Open(), 0);
  EXPECT_TRUE(Sound(p));
  ASSERT_EQ(p.Close(), 0);
  EXPECT_EQ(ReadFileBytes(kUniqueName), sound_);
}

// A change that saves parts of a block, parts again over bytes the first
// write changed, then the block's whole image, and a part of another block:
// the rollback gives back the file as it was before the change.
TEST_F(JournalTest, PartsGoBackAfterTheImagesTheLastFirst) {
  Program p;
  ASSERT_EQ(p.Open(), 0);
  engine::IndexState* index = nullptr;
  ASSERT_EQ(engine::LookupIndex(p.unique, &index), 0);
  const uint16_t root = engine::ix::Root(index->header);
  const uint16_t leaf = engine::ix::Child(sound_.data() + root * 512u, 8, 0);
  ASSERT_NE(leaf, 0);
  // Saves byte 0 and length bytes at offset of block as the file holds
  // them, then overwrites them with fill.
  const auto change = [&](uint16_t block, uint32_t offset, uint32_t length,
                          uint8_t fill) {
    const Bytes file = ReadFileBytes(kUniqueName);
    const size_t at = block * 512u;
    ASSERT_EQ(engine::JournalBlockPart(*index, block, file[at], offset,
                                       file.data() + at + offset, length),
              0);
    const Bytes bytes(length, fill);
    ASSERT_EQ(engine::FileWriteAt(index->handle, at, &fill, 1), 0);
    ASSERT_EQ(
        engine::FileWriteAt(index->handle, at + offset, bytes.data(), length),
        0);
  };
  change(leaf, 100, 20, 0xA1);
  change(leaf, 110, 30, 0xB2);
  ASSERT_EQ(engine::JournalBlock(*index, leaf), 0);
  const Bytes garbage(512, 0xC3);
  ASSERT_EQ(
      engine::FileWriteAt(index->handle, leaf * 512u, garbage.data(), 512), 0);
  change(root, 3, 8, 0xD4);
  journal_ = ReadFileBytes(kJournal);
  damaged_ = ReadFileBytes(kUniqueName);
  ASSERT_NE(damaged_, sound_);
  ASSERT_EQ(p.Close(), 0);
  LeaveDeadWriter();
  ASSERT_EQ(p.Open(), 0);
  EXPECT_TRUE(Sound(p));
  ASSERT_EQ(p.Close(), 0);
  EXPECT_EQ(ReadFileBytes(kUniqueName), sound_);
}

// A reader rolls back through an open of its own for writing.
TEST_F(JournalTest, AReadOnlyOpenAloneRollsBackToo) {
  LeaveDeadWriter();
  Program p;
  ASSERT_EQ(p.Open(OPEN_READ | SHARE_DENY_NONE), 0);
  EXPECT_TRUE(Sound(p));
  ASSERT_EQ(p.Close(), 0);
  EXPECT_EQ(ReadFileBytes(kUniqueName), sound_);
}

}  // namespace
