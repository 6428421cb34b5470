// Tests of the bevel and caption arithmetic.
#include "controls/label3d/label_layout.h"

#include <gtest/gtest.h>

namespace {

// Starts from the creation values, so a case states only the five fields that PlaceCaption reads.
LabelData Label(int16_t w, int16_t h, int16_t bw, int16_t hor, int16_t vert) {
  LabelData d{};
  LabelCreationValues(d);
  d.width = w;
  d.height = h;
  d.border_width = bw;
  d.align_hor = hor;
  d.align_vert = vert;
  return d;
}

TEST(LabelLayout, BevelLines) {
  EXPECT_EQ(BevelTopLeft(50, 30, 1), (BevelLine{{48, 1}, {1, 1}, {1, 29}}));
  EXPECT_EQ(BevelTopLeft(50, 30, 2), (BevelLine{{47, 2}, {2, 2}, {2, 28}}));
  EXPECT_EQ(BevelBottomRight(50, 30, 1),
            (BevelLine{{2, 28}, {48, 28}, {48, 1}}));
  EXPECT_EQ(BevelBottomRight(50, 30, 2),
            (BevelLine{{3, 27}, {47, 27}, {47, 2}}));
}

TEST(LabelLayout, CaptionPlacementForEveryAlignment) {
  struct Case {
    int16_t w, h, bw, hor, vert;
    int tw, th;
    CaptionRect want;
  };
  const Case cases[] = {
      {50, 30, 2, 0, 0, 20, 13, {4, 5, 24, 18}},   // a new label
      {50, 30, 0, 0, 0, 20, 13, {2, 3, 22, 16}},   // no bevel
      {50, 30, 2, 1, 0, 21, 13, {14, 5, 35, 18}},  // (50-21)/2 = 14
      {50, 30, 2, 2, 0, 20, 13, {26, 5, 46, 18}},  // 50-2-2-20
      {50, 30, 2, 0, 1, 20, 13, {4, 9, 24, 22}},   // (30-13)/2+1 = 9
      {50, 30, 2, 0, 2, 20, 13, {4, 12, 24, 25}},  // 30-2-3-13
      {50, 30, 2, 1, 1, 20, 13, {15, 9, 35, 22}},
      {50, 30, 2, 2, 2, 20, 13, {26, 12, 46, 25}},
      {50, 30, 2, 1, 2, 20, 13, {15, 12, 35, 25}},
      {50, 30, 2, 1, 0, 81, 13, {-15, 5, 66, 18}},  // (50-81)/2 = -15
      {50, 8, 2, 0, 1, 20, 13, {4, -1, 24, 12}},    // (8-13)/2+1 = -1
      {50, 30, -3, 0, 0, 20, 13, {-1, 0, 19, 13}},
      {50, 30, 2, 7, 9, 20, 13, {4, 5, 24, 18}},  // unknown: as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceCaption(Label(c.w, c.h, c.bw, c.hor, c.vert), c.tw, c.th),
              c.want)
        << c.w << "x" << c.h << " bw " << c.bw << " align " << c.hor << ","
        << c.vert;
  }
}

}  // namespace
