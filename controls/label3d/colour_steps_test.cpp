// Tests of the colour dialog's arithmetic.
#include "controls/label3d/colour_steps.h"

#include <gtest/gtest.h>

namespace {

TEST(ColourSteps, SplitAndJoin) {
  // The lowest byte is red; the 0x80 in the top byte is dropped.
  EXPECT_EQ(SplitColour(0x80332211u), (Rgb{0x11, 0x22, 0x33}));
  // 300 is 256 + 44, so 44 remains.
  EXPECT_EQ(JoinColour(300, 0, 0), 44u);
  EXPECT_EQ(JoinColour(256, -1, 1), 0x01FF00u);
  EXPECT_EQ(JoinColour(1, 2, 3), 0x030201u);
}

TEST(ColourSteps, EveryScrollCodeAndItsClamp) {
  struct Case {
    int code, p, thumb, want;
  };
  // 239 is the last position with room for a full page; 240 would reach 256 and is held at 255.
  // Codes 8 and -1 are unknown and ignore the thumb value 5.
  const Case cases[] = {
      {0, 5, 0, 4},     {0, 0, 0, 0},     {1, 5, 0, 6},     {1, 255, 0, 255},
      {2, 10, 0, 0},    {2, 16, 0, 0},    {2, 100, 0, 84},  {3, 245, 0, 255},
      {3, 240, 0, 255}, {3, 241, 0, 255}, {3, 100, 0, 116}, {4, 3, 200, 200},
      {5, 3, 17, 17},   {6, 99, 0, 0},    {7, 99, 0, 255},  {8, 99, 5, 99},
      {-1, 42, 5, 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScrollTo(c.code, c.p, c.thumb), c.want)
        << c.code << " at " << c.p;
  }
}

}  // namespace
