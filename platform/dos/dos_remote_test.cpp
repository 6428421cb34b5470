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
// between), after the file was cut. Every read gives what the file holds.
TEST_F(RemoteFileTest, OwnWritesShowInTheKeptPages) {
  Setting remote("1");
  WriteFile("W.DAT", std::string(100, 'w'));
  const uint16_t h = OpenOrFail("W.DAT", 0x42);
  ASSERT_EQ(dos::LockRegion(h, 0, 0x7FFFFFFF), 0);
  auto same_as_file = [&](const char* step) {
    SCOPED_TRACE(step);
    const std::string file = ReadFile("W.DAT");
    std::string got(file.size() + 5000, '?');
    uint32_t n = 0;
    // Twice: filling the pages, then from them.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(dos::ReadAt(h, 0, got.data(), got.size(), &n), 0);
      EXPECT_EQ(n, file.size());
      EXPECT_EQ(got.substr(0, n), file);
      ASSERT_EQ(dos::ReadAt(h, 4090, got.data(), 20, &n), 0);
      EXPECT_EQ(got.substr(0, n),
                file.size() > 4090 ? file.substr(4090, 20) : "");
    }
  };
  same_as_file("as written");
  uint32_t n = 0;
  ASSERT_EQ(dos::WriteAt(h, 50, "inside", 6, &n), 0);
  same_as_file("inside a page");
  ASSERT_EQ(dos::WriteAt(h, 9000, "beyond", 6, &n), 0);
  same_as_file("past the end");
  ASSERT_EQ(dos::WriteAt(h, 4094, "across", 6, &n), 0);
  same_as_file("across two pages");
  ASSERT_EQ(dos::WriteAt(h, 5000, "", 0, &n), 0);
  same_as_file("cut");
  ASSERT_EQ(dos::Reserve(h, 12000), 0);
  same_as_file("reserved");
  ASSERT_EQ(dos::Close(h), 0);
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
