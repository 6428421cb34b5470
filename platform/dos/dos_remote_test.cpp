// Files on another machine: the setting decides either way, such a file is
// never mapped, its locks are asked of the file system whatever this
// machine's hint says, and companions made by many programs at once are one
// file that every one of them opens.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_test_support.h"

namespace {

using dos_testing::DosTest;

constexpr char kSetting[] = "LAIRUN_REMOTE_FILES";

// Sets the setting for the life of the object, then puts back what was.
class Setting {
 public:
  explicit Setting(const char* value) {
    if (const char* now = getenv(kSetting)) before_ = now;
    if (value == nullptr) {
      unsetenv(kSetting);
    } else {
      setenv(kSetting, value, 1);
    }
  }
  ~Setting() {
    if (before_) {
      setenv(kSetting, before_->c_str(), 1);
    } else {
      unsetenv(kSetting);
    }
  }

 private:
  std::optional<std::string> before_;
};

class RemoteFileTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    hint_ = (std::filesystem::current_path() / "lock-hint").string();
    dos::seams::UseLockHintFile(hint_.c_str());
  }
  void TearDown() override {
    DosTest::TearDown();
    dos::seams::UseLockHintFile(nullptr);
  }
  std::string hint_;
};

// Whether this machine's own files hold the test folder: the contrast of
// a local file is only seen there.
bool FolderIsLocal() {
  Setting unset(nullptr);
  std::ofstream("F.DAT") << "f";
  uint16_t h = 0;
  if (dos::Open("F.DAT", 0x40, &h) != 0) return false;
  const bool local = !dos::seams::IsRemote(h);
  (void)dos::Close(h);
  std::filesystem::remove("F.DAT");
  return local;
}

// Whether this program maps the file at path.
bool Mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= path.size() &&
        line.compare(line.size() - path.size(), path.size(), path) == 0)
      return true;
  }
  return false;
}

TEST_F(RemoteFileTest, TheSettingDecidesEitherWayAndNetworkFilesAreRemote) {
  WriteFile("S.DAT", "s");
  for (const char* value : {"1", "0"}) {
    SCOPED_TRACE(value);
    Setting setting(value);
    const uint16_t h = OpenOrFail("S.DAT", 0x42);
    EXPECT_EQ(dos::seams::IsRemote(h), value[0] == '1');
    ASSERT_EQ(dos::Close(h), 0);
  }
  Setting unset(nullptr);
  const uint16_t h = OpenOrFail("S.DAT", 0x42);
  uint16_t information = 0;
  ASSERT_EQ(dos::HandleInformation(h, &information), 0);
  if ((information & 0x8000) != 0) {
    EXPECT_TRUE(dos::seams::IsRemote(h));
  }
  ASSERT_EQ(dos::Close(h), 0);
}

TEST_F(RemoteFileTest, ARemoteFileIsNeverMapped) {
  WriteFile("M.DAT", std::string(8192, 'm'));
  const std::string path = (std::filesystem::current_path() / "M.DAT").string();
  const bool local = FolderIsLocal();
  for (const char* value : {"0", "1"}) {
    SCOPED_TRACE(value);
    Setting setting(value);
    const uint16_t h = OpenOrFail("M.DAT", 0x42);
    uint32_t n = 0;
    char got[5] = {};
    ASSERT_EQ(dos::WriteViewAt(h, 100, "view", 4, &n), 0);
    ASSERT_EQ(dos::ReadViewAt(h, 100, got, 4, &n), 0);
    EXPECT_STREQ(got, "view");
    EXPECT_EQ(Mapped(path), value[0] == '0' && local);
    // Nor after the layer itself made it longer.
    ASSERT_EQ(dos::Reserve(h, 64 * 1024), 0);
    ASSERT_EQ(dos::ReadViewAt(h, 60000, got, 4, &n), 0);
    EXPECT_EQ(Mapped(path), value[0] == '0' && local);
    ASSERT_EQ(dos::Close(h), 0);
    EXPECT_FALSE(Mapped(path));
    EXPECT_EQ(ReadFile("M.DAT").substr(100, 4), "view");
  }
}

// A lock taken on another machine never reaches this machine's hint: here
// the hint is switched to a fresh file after the lock is taken, as another
// machine's would be. A local file trusts the hint; a remote one asks.
TEST_F(RemoteFileTest, LocksHeldElsewhereAreAskedOfTheFileSystem) {
  WriteFile("L.DAT", std::string(64, 'l'));
  const std::string elsewhere =
      (std::filesystem::current_path() / "other-hint").string();
  const bool local = FolderIsLocal();
  for (const char* value : {"0", "1"}) {
    SCOPED_TRACE(value);
    Setting setting(value);
    ASSERT_EQ(dos::SetSharingRetry(0, 1), 0);
    const uint16_t holder = OpenOrFail("L.DAT", 0x42);
    const uint16_t other = OpenOrFail("L.DAT", 0x42);
    ASSERT_EQ(dos::LockRegion(holder, 0, 10), 0);
    dos::seams::UseLockHintFile(elsewhere.c_str());
    char buffer[10];
    uint32_t n = 0;
    // A hint that cannot be kept in the test folder says "maybe locked".
    const dos::Status expected = value[0] == '1' || !local ? 33 : 0;
    EXPECT_EQ(dos::ReadAt(other, 0, buffer, 10, &n), expected);
    EXPECT_EQ(dos::ReadViewAt(other, 0, buffer, 10, &n), expected);
    EXPECT_EQ(dos::WriteAt(other, 5, "x", 1, &n), expected);
    // Inside the holder's own lock nothing needs asking.
    const uint32_t probes = dos::seams::LockProbeCount();
    EXPECT_EQ(dos::WriteAt(holder, 5, "h", 1, &n), 0);
    EXPECT_EQ(dos::seams::LockProbeCount(), probes);
    EXPECT_EQ(dos::UnlockRegion(holder, 0, 10), 0);
    if (!local) {
      ASSERT_EQ(dos::SetSharingRetry(1000, 1), 0);
    }
    EXPECT_EQ(dos::ReadAt(other, 0, buffer, 10, &n), 0);
    EXPECT_EQ(dos::Close(other), 0);
    EXPECT_EQ(dos::Close(holder), 0);
    dos::seams::UseLockHintFile(hint_.c_str());
    std::filesystem::remove(elsewhere);
  }
}

// While a handle holds a lock over the bytes it reads of a remote file, it
// keeps them: a second read costs no round trip. Nobody may write inside a
// held lock; a write behind the layer's back shows where the bytes come
// from. Taking the lock again reads anew.
TEST_F(RemoteFileTest, ReadsInsideOwnLockAreKeptUntilTheLockIsGivenBack) {
  Setting remote("1");
  WriteFile("K.DAT", std::string(6000, 'k'));
  const uint16_t h = OpenOrFail("K.DAT", 0x42);
  ASSERT_EQ(dos::LockRegion(h, 0, 0x7FFFFFFF), 0);
  char got[4] = {};
  uint32_t n = 0;
  ASSERT_EQ(dos::ReadAt(h, 10, got, 4, &n), 0);
  EXPECT_EQ(std::string(got, 4), "kkkk");
  {
    std::fstream behind("K.DAT",
                        std::ios::in | std::ios::out | std::ios::binary);
    behind.seekp(10);
    behind << "BACK";
  }
  ASSERT_EQ(dos::ReadAt(h, 10, got, 4, &n), 0);
  EXPECT_EQ(std::string(got, 4), "kkkk");  // kept
  ASSERT_EQ(dos::UnlockRegion(h, 0, 0x7FFFFFFF), 0);
  ASSERT_EQ(dos::ReadAt(h, 10, got, 4, &n), 0);
  EXPECT_EQ(std::string(got, 4), "BACK");  // no lock: from the file
  ASSERT_EQ(dos::LockRegion(h, 0, 0x7FFFFFFF), 0);
  ASSERT_EQ(dos::ReadAt(h, 10, got, 4, &n), 0);
  EXPECT_EQ(std::string(got, 4), "BACK");  // a new lock reads anew
  ASSERT_EQ(dos::Close(h), 0);
}

// The handle's own writes under its lock show in what it keeps, wherever
// they land: inside a kept page, past the end of the file (with the zeros
// between), after the file was cut. Every read gives what the program has
// made the file hold, and the file holds it once the lock is given back.
TEST_F(RemoteFileTest, OwnWritesShowInTheKeptPages) {
  Setting remote("1");
  std::string model(100, 'w');
  WriteFile("W.DAT", model);
  const uint16_t h = OpenOrFail("W.DAT", 0x42);
  ASSERT_EQ(dos::LockRegion(h, 0, 0x7FFFFFFF), 0);
  auto same_as_model = [&](const char* step) {
    SCOPED_TRACE(step);
    std::string got(model.size() + 5000, '?');
    uint32_t n = 0;
    // Twice: filling the pages, then from them.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(dos::ReadAt(h, 0, got.data(), got.size(), &n), 0);
      EXPECT_EQ(n, model.size());
      EXPECT_EQ(got.substr(0, n), model);
      ASSERT_EQ(dos::ReadAt(h, 4090, got.data(), 20, &n), 0);
      EXPECT_EQ(got.substr(0, n),
                model.size() > 4090 ? model.substr(4090, 20) : "");
    }
  };
  auto write = [&](uint32_t at, const std::string& bytes) {
    uint32_t n = 0;
    ASSERT_EQ(dos::WriteAt(h, at, bytes.data(), bytes.size(), &n), 0);
    if (model.size() < at + bytes.size()) model.resize(at + bytes.size(), '\0');
    model.replace(at, bytes.size(), bytes);
  };
  same_as_model("as written");
  write(50, "inside");
  same_as_model("inside a page");
  write(9000, "beyond");
  same_as_model("past the end");
  write(4094, "across");
  same_as_model("across two pages");
  uint32_t n = 0;
  ASSERT_EQ(dos::WriteAt(h, 5000, "", 0, &n), 0);
  model.resize(5000);
  same_as_model("cut");
  ASSERT_EQ(dos::Reserve(h, 12000), 0);
  model.resize(12000, '\0');
  same_as_model("reserved");
  write(20, "again");
  ASSERT_EQ(dos::UnlockRegion(h, 0, 0x7FFFFFFF), 0);
  EXPECT_EQ(ReadFile("W.DAT"), model);
  ASSERT_EQ(dos::Close(h), 0);
}

// Writes under the handle's own lock are held in the program and reach the
// file before the lock is given back, consecutive ones to one file as one
// write where the kept pages know the bytes between them; a write of the
// bytes the file holds already is never sent. A forked program does not
// send what its parent held.
TEST_F(RemoteFileTest, WritesUnderOwnLockReachTheFileAsOneBeforeTheUnlock) {
  Setting remote("1");
  std::string model(6000, 'o');
  WriteFile("H.DAT", model);
  const uint16_t h = OpenOrFail("H.DAT", 0x42);
  ASSERT_EQ(dos::LockRegion(h, 0, 0x7FFFFFFF), 0);
  char header[24];
  uint32_t n = 0;
  ASSERT_EQ(dos::ReadAt(h, 0, header, sizeof header, &n), 0);
  const struct {
    uint32_t at;
    const char* bytes;
  } writes[] = {{3000, "node"},
                {0, "head"},
                {3002, "DE"},
                {4, "er"},
                {5990, "tail-past-end"}};
  for (const auto& w : writes) {
    const std::string bytes = w.bytes;
    ASSERT_EQ(dos::WriteAt(h, w.at, bytes.data(), bytes.size(), &n), 0);
    if (model.size() < w.at + bytes.size()) model.resize(w.at + bytes.size());
    model.replace(w.at, bytes.size(), bytes);
  }
  ASSERT_EQ(dos::WriteAt(h, 100, "oooo", 4, &n), 0);  // what it holds
  EXPECT_EQ(ReadFile("H.DAT"), std::string(6000, 'o'));
  const pid_t child = fork();
  if (child == 0) exit(0);  // the exit sends what the program holds
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(ReadFile("H.DAT"), std::string(6000, 'o'));
  const uint32_t sent = dos::seams::HeldWritesSent();
  ASSERT_EQ(dos::UnlockRegion(h, 0, 0x7FFFFFFF), 0);
  EXPECT_EQ(ReadFile("H.DAT"), model);
  EXPECT_EQ(dos::seams::HeldWritesSent(), sent + 1);
  ASSERT_EQ(dos::Close(h), 0);
}

// Whatever asks the server about a file sends the program's held writes to
// it first, so that the program meets its own writes: a read outside the
// pages kept (a lock smaller than a page keeps none), the size, a seek from
// the end, a close, a companion sent.
TEST_F(RemoteFileTest, WhatAsksTheServerSendsHeldWritesFirst) {
  Setting remote("1");
  const struct {
    const char* step;
    std::function<void(uint16_t)> ask;
  } cases[] = {
      {"read",
       [](uint16_t h) {
         char got[4] = {};
         uint32_t n = 0;
         ASSERT_EQ(dos::ReadAt(h, 10, got, 4, &n), 0);
         EXPECT_EQ(std::string(got, n), "held");
       }},
      {"size",
       [](uint16_t h) {
         uint32_t size = 0;
         ASSERT_EQ(dos::Size(h, &size), 0);
         EXPECT_EQ(size, 64u);
       }},
      {"seek",
       [](uint16_t h) {
         uint32_t at = 0;
         ASSERT_EQ(dos::Seek(h, 2, 0, &at), 0);
         EXPECT_EQ(at, 64u);
       }},
      {"close", [](uint16_t h) { ASSERT_EQ(dos::Close(h), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    WriteFile("A.DAT", std::string(20, 'a'));
    const uint16_t h = OpenOrFail("A.DAT", 0x42);
    ASSERT_EQ(dos::LockRegion(h, 0, 100), 0);
    uint32_t n = 0;
    ASSERT_EQ(dos::WriteAt(h, 10, "held", 4, &n), 0);
    ASSERT_EQ(dos::WriteAt(h, 60, "long", 4, &n), 0);
    EXPECT_EQ(ReadFile("A.DAT"), std::string(20, 'a'));
    c.ask(h);
    EXPECT_EQ(ReadFile("A.DAT").substr(10, 4), "held");
    (void)dos::Close(h);
  }
  // A companion's writes are held while the program holds a remote lock,
  // and sent with everything before them.
  WriteFile("B.DAT", std::string(20, 'b'));
  const uint16_t file = OpenOrFail("B.DAT", 0x42);
  uint16_t journal = 0;
  bool alone = false;
  ASSERT_EQ(dos::OpenCompanion("B.DAT-journal", true, &journal, &alone), 0);
  ASSERT_EQ(dos::LockRegion(file, 0, 0x7FFFFFFF), 0);
  uint32_t n = 0;
  ASSERT_EQ(dos::WriteAt(file, 0, "F", 1, &n), 0);
  ASSERT_EQ(dos::WriteAt(journal, 0, "image", 5, &n), 0);
  EXPECT_EQ(ReadFile("B.DAT-journal"), "");
  ASSERT_EQ(dos::SendCompanion(journal), 0);
  EXPECT_EQ(ReadFile("B.DAT-journal"), "image");
  EXPECT_EQ(ReadFile("B.DAT")[0], 'F');
  ASSERT_EQ(dos::UnlockRegion(file, 0, 0x7FFFFFFF), 0);
  ASSERT_EQ(dos::CloseCompanion(journal, "B.DAT-journal"), 0);
  ASSERT_EQ(dos::Close(file), 0);
}

// A guarded companion's pages are kept while its guard holds its file
// locked whole, and only then: a write behind the layer's back shows where
// the bytes come from.
TEST_F(RemoteFileTest, AGuardedCompanionIsKeptWhileItsGuardHoldsTheWholeLock) {
  Setting remote("1");
  WriteFile("G.DAT", std::string(64, 'g'));
  WriteFile("G.DAT-unit", std::string(64, 'u'));
  const uint16_t file = OpenOrFail("G.DAT", 0x42);
  uint16_t unit = 0;
  bool alone = false;
  ASSERT_EQ(dos::OpenCompanion("G.DAT-unit", false, &unit, &alone), 0);
  ASSERT_EQ(dos::GuardCompanion(unit, file), 0);
  auto behind = [](const char* bytes) {
    std::fstream f("G.DAT-unit",
                   std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(8);
    f << bytes;
  };
  auto read = [&]() {
    char got[4] = {};
    uint32_t n = 0;
    EXPECT_EQ(dos::ReadAt(unit, 8, got, 4, &n), 0);
    return std::string(got, n);
  };
  const struct {
    uint32_t offset, length;
    bool kept;
  } locks[] = {
      {0, 0x7FFFFFFF, true}, {0, 1000, false}, {10, 0x7FFFFFFF, false}};
  for (const auto& lock : locks) {
    SCOPED_TRACE(lock.length);
    behind("uuuu");
    ASSERT_EQ(dos::LockRegion(file, lock.offset, lock.length), 0);
    EXPECT_EQ(read(), "uuuu");
    behind("BACK");
    EXPECT_EQ(read(), lock.kept ? "uuuu" : "BACK");
    ASSERT_EQ(dos::UnlockRegion(file, lock.offset, lock.length), 0);
    EXPECT_EQ(read(), "BACK");  // given back: from the file
  }
  ASSERT_EQ(dos::CloseCompanion(unit, "G.DAT-unit"), 0);
  ASSERT_EQ(dos::Close(file), 0);
}

// A program killed while it sends what it held, before any of its writes
// to the server, leaves the file and its journal as they were after some
// number of its writes, in the order it made them: a journal's images
// before the bytes they save, its head after the slots it counts, and no
// byte a later write gives sent ahead of time with the bytes between two
// writes.
TEST_F(RemoteFileTest, AKillWhileSendingLeavesTheFilesAsAfterSomeOfTheWrites) {
  Setting remote("1");
  struct Step {
    bool journal;  // else the file
    uint32_t at;
    std::string bytes;
    bool send;  // SendCompanion after it
  };
  const std::vector<Step> steps = {
      {false, 9000, "appended", false}, {true, 8704, "slot0", false},
      {true, 512, "entries", false},    {true, 0, "head1", true},
      {false, 3000, "node1", false},    {true, 700, "entry2", false},
      {true, 16, "c2", true},           {true, 9224, "slot1", false},
      {true, 16, "c3", true},           {true, 40, "pre", false},
      {true, 300, "post", false},       {false, 100, "node2", false},
      {true, 100, "late", false},       {false, 0, "header", false},
      {false, 4, "count", false},       {true, 8, "clear", true},
      {false, 8999, "E", false},
  };
  const std::string file_at_start(9000, 'f');
  const std::string journal_at_start(16384, 'j');
  // What the two files hold after each number of steps.
  std::vector<std::pair<std::string, std::string>> after;
  std::string file = file_at_start, journal = journal_at_start;
  after.emplace_back(file, journal);
  for (const Step& step : steps) {
    std::string& bytes = step.journal ? journal : file;
    if (bytes.size() < step.at + step.bytes.size())
      bytes.resize(step.at + step.bytes.size(), '\0');
    bytes.replace(step.at, step.bytes.size(), step.bytes);
    after.emplace_back(file, journal);
  }
  auto run = [&](uint32_t kill_at_send) {
    WriteFile("K.DAT", file_at_start);
    WriteFile("K.DAT-unit", journal_at_start);
    const pid_t child = fork();
    if (child == 0) {
      dos::seams::Reset();
      uint16_t f = 0, j = 0;
      bool alone = false;
      if (dos::Open("K.DAT", 0x42, &f) != 0 ||
          dos::OpenCompanion("K.DAT-unit", false, &j, &alone) != 0 ||
          dos::GuardCompanion(j, f) != 0 ||
          dos::LockRegion(f, 0, 0x7FFFFFFF) != 0)
        _exit(2);
      char head[24];
      uint32_t n = 0;
      if (dos::ReadAt(j, 0, head, sizeof head, &n) != 0) _exit(3);
      if (dos::ReadAt(f, 0, head, sizeof head, &n) != 0) _exit(3);
      dos::seams::KillBeforeSend(kill_at_send);
      for (const Step& step : steps) {
        if (dos::WriteAt(step.journal ? j : f, step.at, step.bytes.data(),
                         step.bytes.size(), &n) != 0)
          _exit(4);
        if (step.send && dos::SendCompanion(j) != 0) _exit(5);
      }
      if (dos::UnlockRegion(f, 0, 0x7FFFFFFF) != 0) _exit(6);
      // Sent writes, told through the exit status.
      _exit(static_cast<int>(10 + dos::seams::HeldWritesSent()));
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
  };
  const int whole = run(0);
  ASSERT_TRUE(WIFEXITED(whole));
  const uint32_t sends = static_cast<uint32_t>(WEXITSTATUS(whole) - 10);
  EXPECT_EQ(ReadFile("K.DAT"), after.back().first);
  EXPECT_EQ(ReadFile("K.DAT-unit"), after.back().second);
  // Fewer writes of the server than the program made.
  EXPECT_LT(sends, steps.size());
  EXPECT_GT(sends, 4u);
  for (uint32_t kill = 1; kill <= sends; ++kill) {
    SCOPED_TRACE(kill);
    const int status = run(kill);
    EXPECT_TRUE(WIFSIGNALED(status));
    const std::pair<std::string, std::string> left(ReadFile("K.DAT"),
                                                   ReadFile("K.DAT-unit"));
    size_t steps_done = after.size();
    for (size_t k = 0; k < after.size(); ++k) {
      if (after[k] == left) steps_done = k;
    }
    EXPECT_LT(steps_done, after.size()) << "not the files after any steps";
  }
}

// Many programs make the same companion at the same instant: each opens
// it, all of them the same file, and nobody fails because another made it
// first.
TEST_F(RemoteFileTest, ACompanionMadeByManyAtOnceIsOneFileForAll) {
  constexpr int kPrograms = 8;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    int go[2], up[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(up), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < kPrograms; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(go[1]);
        char c = 0;
        (void)!read(go[0], &c, 1);  // everyone starts at the close below
        uint16_t h = 0;
        bool alone = false;
        struct Answer {
          dos::Status status;
          uint32_t identity;
        } answer{dos::OpenCompanion("R-journal", true, &h, &alone), 0};
        if (answer.status == 0) {
          answer.status = dos::FileIdentity(h, &answer.identity);
          if (alone) (void)dos::ShareCompanion(h);
        }
        (void)!write(up[1], &answer, sizeof answer);
        _exit(0);  // nobody deletes the file: every open names the same
      }
      ASSERT_GT(pid, 0);
      pids.push_back(pid);
    }
    close(go[0]);
    close(up[1]);
    close(go[1]);  // now: every child reads end of file and opens
    std::vector<uint32_t> identities;
    for (int i = 0; i < kPrograms; ++i) {
      struct {
        dos::Status status;
        uint32_t identity;
      } answer{};
      ASSERT_EQ(read(up[0], &answer, sizeof answer),
                static_cast<ssize_t>(sizeof answer));
      EXPECT_EQ(answer.status, 0);
      identities.push_back(answer.identity);
    }
    for (pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    close(up[0]);
    for (uint32_t identity : identities) EXPECT_EQ(identity, identities[0]);
    std::filesystem::remove("R-journal");
  }
}

}  // namespace
