// Companion files: the presence mark tells an open whether it is alone, the
// last user deletes the file, and a program that dies gives its mark back.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos/dos_test_support.h"

namespace {

using dos_testing::DosTest;

class CompanionTest : public DosTest {};

TEST_F(CompanionTest, AloneUntilAnotherOpensAndTheLastCloseDeletes) {
  uint16_t a = 0, b = 0;
  bool alone = false;
  EXPECT_EQ(dos::OpenCompanion("C-journal", false, &a, &alone), 2);
  ASSERT_EQ(dos::OpenCompanion("C-journal", true, &a, &alone), 0);
  EXPECT_TRUE(alone);
  // Another open waits while the first holds its mark alone (the retries,
  // then 2 seconds), then fails.
  EXPECT_EQ(dos::SetSharingRetry(1, 1), 0);
  EXPECT_EQ(dos::OpenCompanion("C-journal", true, &b, &alone), 32);
  ASSERT_EQ(dos::ShareCompanion(a), 0);
  ASSERT_EQ(dos::OpenCompanion("C-journal", true, &b, &alone), 0);
  EXPECT_FALSE(alone);
  EXPECT_EQ(dos::HoldCompanionAlone(a, &alone), 0);
  EXPECT_FALSE(alone);
  ASSERT_EQ(dos::CloseCompanion(b, "C-journal"), 0);
  EXPECT_TRUE(std::filesystem::exists("C-journal"));  // a is still there
  EXPECT_EQ(dos::HoldCompanionAlone(a, &alone), 0);
  EXPECT_TRUE(alone);
  ASSERT_EQ(dos::CloseCompanion(a, "C-journal"), 0);
  EXPECT_FALSE(std::filesystem::exists("C-journal"));
}

TEST_F(CompanionTest, AKilledProgramsMarkIsGivenBack) {
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    uint16_t h = 0;
    bool alone = false;
    const char ready = dos::OpenCompanion("K-pack", true, &h, &alone) == 0 &&
                               dos::ShareCompanion(h) == 0
                           ? 'R'
                           : 'X';
    (void)!write(up[1], &ready, 1);
    pause();
    _exit(0);
  }
  char ready = 0;
  ASSERT_EQ(read(up[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'R');
  uint16_t h = 0;
  bool alone = true;
  ASSERT_EQ(dos::OpenCompanion("K-pack", false, &h, &alone), 0);
  EXPECT_FALSE(alone);
  kill(pid, SIGKILL);
  (void)waitpid(pid, nullptr, 0);
  EXPECT_EQ(dos::HoldCompanionAlone(h, &alone), 0);
  EXPECT_TRUE(alone);
  ASSERT_EQ(dos::CloseCompanion(h, "K-pack"), 0);
  EXPECT_FALSE(std::filesystem::exists("K-pack"));
}

// An open that got its mark on a file its last user had just deleted opens
// the name anew: here the name is deleted under a holder.
TEST_F(CompanionTest, ADeletedNameIsOpenedAnew) {
  uint16_t a = 0, b = 0;
  bool alone = false;
  ASSERT_EQ(dos::OpenCompanion("D-journal", true, &a, &alone), 0);
  ASSERT_EQ(dos::ShareCompanion(a), 0);
  std::filesystem::remove("D-journal");
  ASSERT_EQ(dos::OpenCompanion("D-journal", true, &b, &alone), 0);
  EXPECT_TRUE(alone);  // a new file, which nobody else holds
  EXPECT_TRUE(std::filesystem::exists("D-journal"));
  ASSERT_EQ(dos::CloseCompanion(b, "D-journal"), 0);
  EXPECT_FALSE(std::filesystem::exists("D-journal"));
  (void)dos::Close(a);
}

}  // namespace
