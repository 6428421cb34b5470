// The colour rule of control_model.h: a colour value's own red, green and
// blue, or, with bit 31 set, the platform's system colour of number low 16
// bits + 1.
#include "controls/interface/control_model.h"

#include <gtest/gtest.h>

namespace {

int g_asked = -1;
uint32_t SystemColour(int number) {
  g_asked = number;
  return 0x00ABCDEF;
}

TEST(ColourOf, OwnColoursAndSystemColours) {
  struct Case {
    uint32_t value;
    uint32_t colour;
    int asked;  // -1: the platform is not asked
  };
  const Case cases[] = {
      {0x00123456, 0x123456, -1},
      {0x7F123456, 0x123456, -1},  // bits 24 to 30 are no part of a colour
      {0x80000004, 0xABCDEF, 5},   // the window background
      {0x8000000E, 0xABCDEF, 15},  // the button face
  };
  for (const Case& c : cases) {
    g_asked = -1;
    EXPECT_EQ(ColourOf(c.value, SystemColour), c.colour) << std::hex << c.value;
    EXPECT_EQ(g_asked, c.asked) << std::hex << c.value;
  }
}

}  // namespace
