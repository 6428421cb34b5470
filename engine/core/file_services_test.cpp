// The file services' own rules: the TMP look-up in the environment block.
#include "engine/core/file_services.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos_seams.h"
#include "testing/engine_fixture.h"

namespace {

using testing_support::EngineTest;

// Runs TempDirectory over hand-built environment blocks: each test installs one through
// dos::seams::SetEnvironment, then checks the result and, where an entry is found, its value.
class TempDirectoryTest : public EngineTest {};

// An environment block from entries: each ends in NUL, the block in one more.
std::string Block(std::initializer_list<std::string> entries) {
  // Entries "A=1" and "B=2" give 9 bytes: 3 + 1 + 3 + 1 and the closing NUL.
  std::string block;
  for (const std::string& e : entries) block += e + '\0';
  return block + '\0';
}

// The 256 limit counts prefix and terminator and binds only the TMP entry: 4 + 251 + 1 passes, one
// more fails, yet the 600-character entry is stepped over.
TEST_F(TempDirectoryTest, FindsTheFirstUpperCaseTmpEntry) {
  struct Case {
    const char* what;
    std::string block;
    bool found;
    std::string value;
  } cases[] = {
      {"plain", Block({"PATH=C:\\", "TMP=C:\\TEMP", "TMP=second"}), true,
       "C:\\TEMP"},
      {"lower case is another name", Block({"tmp=x", "Tmp=y"}), false, ""},
      {"TMPDIR is not TMP", Block({"TMPDIR=/tmp"}), false, ""},
      {"empty value", Block({"TMP="}), true, ""},
      {"after a long entry", Block({std::string(600, 'L'), "TMP=/t"}), true,
       "/t"},
      {"no TMP at all", Block({"A=1", "B=2"}), false, ""},
      {"empty environment", std::string(1, '\0'), false, ""},
      {"TMP of 251 characters", Block({"TMP=" + std::string(251, 'v')}), true,
       std::string(251, 'v')},
      {"TMP entry without a terminator within 256",
       Block({"TMP=" + std::string(252, 'v')}), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The size is passed because NULs inside the block hide its true end.
    dos::seams::SetEnvironment({c.block.data(), c.block.size()});
    const char* value = nullptr;
    size_t length = 0;
    ASSERT_EQ(engine::TempDirectory(&value, &length), c.found);
    // On false, TempDirectory has set neither value nor length.
    if (c.found) {
      EXPECT_EQ(std::string(value, length), c.value);
    }
  }
}

TEST_F(TempDirectoryTest, ABlockCutShortInsideAnEntryIsNotReadBeyond) {
  const std::string cut = "A=1";  // no terminator, no closing entry
  // With size 3 the NUL search stops at the block's end, which ends the walk.
  dos::seams::SetEnvironment({cut.data(), cut.size()});
  const char* value = nullptr;
  size_t length = 0;
  EXPECT_FALSE(engine::TempDirectory(&value, &length));
  // Here the prefix matches, but an unterminated value is still refused.
  const std::string cut_tmp = std::string("TMP=/x");
  dos::seams::SetEnvironment({cut_tmp.data(), cut_tmp.size()});
  EXPECT_FALSE(engine::TempDirectory(&value, &length));
}

}  // namespace
