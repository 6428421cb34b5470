// Every byte of every page converts to UTF-8 and back to itself; text a page
// cannot hold, and text that is not UTF-8, is refused with the reason.
#include "tools/laidb/code_pages.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace laidb;

TEST(CodePagesTest, EveryByteConvertsBackToItself) {
  for (const char* name : {"cp437", "cp850", "cp1252", "latin1"}) {
    const CodePage* page = FindCodePage(name);
    ASSERT_NE(page, nullptr) << name;
    // Catches two bytes of one page giving the same text, and names the second byte.
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) {
      const uint8_t byte = static_cast<uint8_t>(b);
      // The explicit count of 1 lets byte 0 be converted like the others, not taken as an end of
      // string.
      const std::string text = ToUtf8(page, &byte, 1);
      EXPECT_TRUE(seen.insert(text).second) << name << " byte " << b;
      std::string back, problem;
      ASSERT_TRUE(FromUtf8(page, text, &back, &problem)) << name << " " << b;
      // The expected string is built by length, so for byte 0 it is one NUL character, not empty.
      EXPECT_EQ(back, std::string(1, static_cast<char>(byte))) << name;
    }
  }
}

TEST(CodePagesTest, KnownCharacters) {
  struct Case {
    const char* page;
    uint8_t byte;
    const char* utf8;
  };
  // One character can sit at different bytes: é is 0x82 in cp437 but 0xE9 in latin1, so a mixed-up
  // page shows here.
  const Case cases[] = {
      {"cp437", 0x82, "é"},  {"cp437", 0xE1, "ß"},  {"cp437", 0xAB, "½"},
      {"cp850", 0x9B, "ø"},  {"cp850", 0xD5, "ı"},  {"cp1252", 0x80, "€"},
      {"cp1252", 0x9C, "œ"}, {"latin1", 0xE9, "é"},
  };
  for (const Case& c : cases) {
    const CodePage* page = FindCodePage(c.page);
    EXPECT_EQ(ToUtf8(page, &c.byte, 1), c.utf8) << c.page;
  }
}

TEST(CodePagesTest, RefusesWhatThePageCannotHold) {
  struct Case {
    const char* page;
    std::string text;
    const char* problem;
  };
  // In the first two cases a good character comes before or is followed by one the page lacks, and
  // the message must name the latter. 0xC3 opens a two-byte sequence, and 0x28 lies outside the
  // follower range 0x80 to 0xBF.
  const Case cases[] = {
      {"cp437", "a€", "'€' has no byte in cp437"},
      {"cp1252", "ø✓", "'✓' has no byte in cp1252"},
      {"cp850", "\xC3", "not UTF-8 text"},      // cut short
      {"cp850", "\xC3\x28", "not UTF-8 text"},  // a bad follower
      {"latin1", "\x80", "not UTF-8 text"},     // a follower first
  };
  for (const Case& c : cases) {
    std::string bytes, problem;
    EXPECT_FALSE(FromUtf8(FindCodePage(c.page), c.text, &bytes, &problem));
    EXPECT_EQ(problem, c.problem) << c.page;
  }
  EXPECT_EQ(FindCodePage("ebcdic"), nullptr);
}

}  // namespace
