// EngineStatusText names the statuses of the table and no other number.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine_call.h"

namespace {

// Checks the lookup from both sides: a sample of listed codes must give their exact phrases, and
// numbers without a row must give the fallback.
TEST(StatusTextTest, NamesTheStatusesOfTheTable) {
  const struct {
    uint16_t status;
    const char* text;
  } cases[] = {
      {ERR_OK, "success"},
      {ERR_FILE_NOT_FOUND, "no such file"},
      {ERR_SHARING_VIOLATION, "the file is in use by another program"},
      {ERR_KEY_EXISTS, "the key is already in the unique index"},
      {ERR_KEY_EXPRESSION, "the key expression is not valid"},
      {ERR_SHORT_WRITE, "the disk is full (short write)"},
      {ERR_EXIT_LIST_FULL, "the exit list is full"},
  };
  // Compares characters, not pointers, so rewording a sampled phrase in the table means changing
  // it here too.
  for (const auto& c : cases)
    EXPECT_STREQ(EngineStatusText(c.status), c.text) << c.status;
}

TEST(StatusTextTest, ANumberOutsideTheTableIsUnknown) {
  // Giving one of these numbers a row makes this fail; 65532 covers the top of the 16-bit range.
  for (uint16_t status : {7, 18, 40, 79, 81, 199, 205, 254, 65532})
    EXPECT_STREQ(EngineStatusText(status), "unknown status") << status;
}

}  // namespace
