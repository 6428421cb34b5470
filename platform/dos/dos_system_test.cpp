// Version, date, handle count, environment block, break vectors, memory.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <cstring>
#include <string>

#include "platform/dos/dos_test_support.h"

namespace {

using dos_testing::DosTest;

// Checks the layer's system calls against what the host itself reports: the clock, the descriptor
// limit, environ and the signal actions. The usual pattern is to call with no seam set, compare
// with the host, then set a seam and expect its value instead. The fixture resets the seams around
// each test, but the descriptor limit, environ and signal actions belong to the whole process, so
// the tests that change them put them back themselves.
class DosSystemTest : public DosTest {};

TEST_F(DosSystemTest, VersionIsAtLeast330UnlessASeamSaysOtherwise) {
  // The high byte is the major version and the low byte the minor one in binary: 0x031E is 3.30,
  // since 0x1E is 30, and 0x0314 below is 3.20. The seam can therefore report a version under the
  // minimum.
  EXPECT_GE(dos::Version(), 0x031E);
  dos::seams::SetVersion(0x0314);
  EXPECT_EQ(dos::Version(), 0x0314);
}

TEST_F(DosSystemTest, TodayIsTheLocalDate) {
  time_t now = time(nullptr);
  struct tm before {};
  localtime_r(&now, &before);
  const dos::Date today = dos::Today();
  now = time(nullptr);
  struct tm after {};
  localtime_r(&now, &after);
  // Midnight may pass between the two readings.
  const bool matches_before = today.year == before.tm_year + 1900 &&
                              today.month == before.tm_mon + 1 &&
                              today.day == before.tm_mday;
  const bool matches_after = today.year == after.tm_year + 1900 &&
                             today.month == after.tm_mon + 1 &&
                             today.day == after.tm_mday;
  EXPECT_TRUE(matches_before || matches_after);
  dos::seams::SetDate({1994, 2, 28});
  const dos::Date fixed = dos::Today();
  EXPECT_EQ(fixed.year, 1994);
  EXPECT_EQ(fixed.month, 2);
  EXPECT_EQ(fixed.day, 28);
}

TEST_F(DosSystemTest, SetHandleCountAllowsDescriptorsUpTo254) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // Only the soft limit drops. The hard one stays, because an ordinary process could not raise it
  // again, and SetHandleCount needs that room.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(dos::SetHandleCount(255), 0);
  struct rlimit now {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  // With a hard limit under 255, SetHandleCount stops at that limit and still returns 0, so the
  // result is checked only where 255 can be reached.
  if (saved.rlim_max == RLIM_INFINITY || saved.rlim_max >= 255) {
    EXPECT_GE(now.rlim_cur, 255u);
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

// The entries of an environment block, checking its shape on the way.
std::vector<std::string> Entries(std::span<const char> block) {
  std::vector<std::string> entries;
  size_t at = 0;
  while (at < block.size() && block[at] != '\0') {
    const std::string entry(block.data() + at);
    at += entry.size() + 1;
    entries.push_back(entry);
  }
  // This holds for an empty block too: at stays 0 and the size is 1. For A=1 and TMP=X, at moves
  // 0, 4, 10 and the size is 11.
  EXPECT_EQ(at + 1, block.size()) << "one empty entry closes the block";
  return entries;
}

TEST_F(DosSystemTest, TheEnvironmentBlockFollowsTheEnvironment) {
  ASSERT_EQ(setenv("DOSTEST_VALUE", "C:\\TEMP", 1), 0);
  std::vector<std::string> entries = Entries(dos::Environment());
  size_t expected = 0;
  // Empty strings in environ are not counted, because Environment leaves them out of the block.
  for (char** e = environ; *e != nullptr; ++e) expected += **e != '\0';
  EXPECT_EQ(entries.size(), expected);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "DOSTEST_VALUE=C:\\TEMP"),
            entries.end());
  ASSERT_EQ(unsetenv("DOSTEST_VALUE"), 0);
  entries = Entries(dos::Environment());
  for (const std::string& e : entries)
    EXPECT_NE(e.rfind("DOSTEST_VALUE=", 0), 0u);

  const char block[] = "A=1\0TMP=X\0";  // and the closing NUL of the literal
  dos::seams::SetEnvironment({block, sizeof block});
  entries = Entries(dos::Environment());
  EXPECT_EQ(entries, (std::vector<std::string>{"A=1", "TMP=X"}));
}

TEST_F(DosSystemTest, EmptyEnvironmentIsOneNul) {
  char** saved = environ;
  char* none[] = {nullptr};
  environ = none;
  const std::span<const char> block = dos::Environment();
  // Restored before the assertions, since a failed ASSERT returns at once and would leave environ
  // pointing at a dead local array. The span stays usable because it refers to the layer's own
  // buffer.
  environ = saved;
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(block[0], '\0');
}

volatile sig_atomic_t g_program_handler_runs = 0;
void ProgramHandler(int) {
  g_program_handler_runs = g_program_handler_runs + 1;
}

TEST_F(DosSystemTest, BreakVectorsStandForSigintAndSigquit) {
  struct Case {
    dos::BreakKey key;
    int signal;
  } cases[] = {{dos::BreakKey::kCtrlC, SIGINT},
               {dos::BreakKey::kCtrlBreak, SIGQUIT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    struct sigaction program {
    }, saved{};
    program.sa_handler = ProgramHandler;
    sigemptyset(&program.sa_mask);
    // The program's handler goes in first, so that the vector saved in before leads to it. Under
    // the default action the second raise would end the test process.
    ASSERT_EQ(sigaction(c.signal, &program, &saved), 0);

    dos::Vector before;
    dos::GetBreakVector(c.key, &before);
    EXPECT_FALSE(dos::IsIgnoringVector(before));
    dos::Vector ignoring;
    dos::IgnoringVector(&ignoring);
    EXPECT_TRUE(dos::IsIgnoringVector(ignoring));
    dos::SetBreakVector(c.key, ignoring);
    dos::Vector now;
    dos::GetBreakVector(c.key, &now);
    EXPECT_TRUE(dos::IsIgnoringVector(now));
    g_program_handler_runs = 0;
    // In a single thread, raise returns only after the signal has been handled, so the counter can
    // be read straight away.
    raise(c.signal);  // ignored: the program goes on, its handler is not run
    EXPECT_EQ(g_program_handler_runs, 0);

    dos::SetBreakVector(c.key, before);
    raise(c.signal);
    EXPECT_EQ(g_program_handler_runs, 1);
    dos::GetBreakVector(c.key, &now);
    EXPECT_FALSE(dos::IsIgnoringVector(now));
    ASSERT_EQ(sigaction(c.signal, &saved, nullptr), 0);
  }
}

TEST_F(DosSystemTest, GlobalMemoryIsZeroFilledAndSeamsCanRefuseIt) {
  void* block = nullptr;
  ASSERT_EQ(dos::GlobalAlloc(4096, &block), 0);
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
  dos::GlobalFree(block);

  // The count is expected to start here: the 4096-byte block above is not included, the first
  // small request succeeds and the second gets status 9.
  dos::seams::FailAllocNth(2, 9);
  void* first = nullptr;
  void* second = nullptr;
  EXPECT_EQ(dos::GlobalAlloc(16, &first), 0);
  EXPECT_EQ(dos::GlobalAlloc(16, &second), 9);
  EXPECT_EQ(second, nullptr);
  dos::GlobalFree(first);
}

TEST_F(DosSystemTest, LargestFreeIsBoundedAndASeamLowersIt) {
  const uint32_t largest = dos::LargestFree();
  EXPECT_GT(largest, 0u);
  EXPECT_LE(largest, 983040u);
  dos::seams::SetLargestFree(40007);
  // The minimum covers a host whose own figure is already below 40007, where the seam changes
  // nothing.
  EXPECT_EQ(dos::LargestFree(), std::min<uint32_t>(largest, 40007));
  dos::seams::SetLargestFree(2000000);  // a seam never raises it
  EXPECT_EQ(dos::LargestFree(), largest);
}

TEST_F(DosSystemTest, SharingIsInstalled) {
  EXPECT_EQ(dos::SharingInstalled(), 0xFFFF);
}

}  // namespace
