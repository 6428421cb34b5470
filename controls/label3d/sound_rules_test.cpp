// Tests of when a click plays its sound, and of the flag word.
#include "controls/label3d/sound_rules.h"

#include <gtest/gtest.h>

namespace {

// Checks the sound rules against a table of switch, version and path, then the flag word of styles
// 0 to 2. Version fills the high word too, so the rows also show that it is ignored.
constexpr uint32_t Version(unsigned major, unsigned minor) {
  return major | minor << 8 | 0x031E0000u;
}

TEST(SoundRules, EveryCondition) {
  struct Case {
    int16_t enabled;
    uint32_t version;
    const char* path;
    bool plays;
  };
  // Each silent row breaks one condition alone. 2.30 and 4.0 would both come out wrong if the
  // minor were compared without the major.
  const Case cases[] = {
      {-1, Version(3, 10), "a.wav", true},  {1, Version(3, 10), "a.wav", true},
      {0, Version(3, 10), "a.wav", false},  {-1, Version(3, 10), "", false},
      {-1, Version(3, 10), nullptr, false}, {-1, Version(3, 0), "a.wav", false},
      {-1, Version(2, 30), "a.wav", false}, {-1, Version(3, 11), "a.wav", true},
      {-1, Version(4, 0), "a.wav", true},   {-1, Version(3, 9), "a.wav", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClickPlaysSound(c.enabled, c.version, c.path), c.plays)
        << c.enabled << " " << std::hex << c.version << " "
        << (c.path ? c.path : "(null)");
  }
}

TEST(SoundRules, FlagWordByStyle) {
  EXPECT_EQ(SoundFlags(0), 0);
  EXPECT_EQ(SoundFlags(1), 1);
  EXPECT_EQ(SoundFlags(2), 8);
}

}  // namespace
