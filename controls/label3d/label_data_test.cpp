// Tests of LabelData: the creation values and the fields behind the
// property messages.
#include "controls/label3d/label_data.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(LabelData, CreationValuesLeaveTheStringsAsGiven) {
  LabelData d;
  std::memset(&d, 0, sizeof d);
  // Two different nonzero handles, so that clearing or swapping the strings would show.
  d.wave_file = 7;
  d.caption = 9;
  LabelCreationValues(d);
  EXPECT_EQ(d.wave_file, 7u);
  EXPECT_EQ(d.caption, 9u);
  EXPECT_EQ(d.width, 50);
  EXPECT_EQ(d.height, 30);
  EXPECT_EQ(d.raised, 1);
  EXPECT_EQ(d.border, -1);
  EXPECT_EQ(d.border_width, 2);
  EXPECT_EQ(d.wave_enabled, 0);
  EXPECT_EQ(d.text_shadow, 0);
  // The plus makes a copy: the test macro takes its arguments by reference, and a reference cannot
  // safely name a packed field at offset 26.
  EXPECT_EQ(+d.text_shadow_col, 0u);
  EXPECT_EQ(d.font, 0);
}

TEST(LabelData, EachMessagePropertyHasItsField) {
  struct Case {
    uint16_t property;
    size_t offset;
    int width;
    bool repaints;
  };
  const Case cases[] = {
      {kLabelHeight, 8, 2, true},         {kLabelWidth, 6, 2, true},
      {kLabelRaised, 12, 2, true},        {kLabelTextShadow, 18, 2, true},
      {kLabelTextShadowCol, 26, 4, true}, {kLabelAlignHor, 14, 2, true},
      {kLabelBorder, 20, 2, true},        {kLabelBorderWidth, 22, 2, true},
      {kLabelAlignVert, 24, 2, true},     {kLabelWaveStyle, 4, 2, false},
      {kLabelWaveLoop, 16, 2, false},     {kLabelWaveEnabled, 10, 2, false},
  };
  for (const Case& c : cases) {
    const LabelField f = LabelFieldOf(c.property);
    EXPECT_EQ(f.offset, c.offset) << c.property;
    EXPECT_EQ(f.width, c.width) << c.property;
    EXPECT_EQ(f.repaints, c.repaints) << c.property;
  }
  for (uint16_t p : {0, 2, 3, 11, 21, 25, 26, 0xFFFF}) {
    EXPECT_EQ(LabelFieldOf(p).width, 0) << p;
  }
}

TEST(LabelData, ShortFieldsKeepTheLowBitsAndSignExtend) {
  LabelData d{};
  // The low 16 bits of 0x1FFFF are 0xFFFF, which reads back as -1.
  WriteLabelField(d, LabelFieldOf(kLabelBorderWidth), 0x1FFFF);
  EXPECT_EQ(d.border_width, -1);
  EXPECT_EQ(ReadLabelField(d, LabelFieldOf(kLabelBorderWidth)), -1);
  EXPECT_EQ(d.align_vert, 0);  // the neighbour untouched
  // Four bytes from offset 26 end just before font at 30, which must stay 0.
  WriteLabelField(d, LabelFieldOf(kLabelTextShadowCol), int32_t(0x80000012));
  EXPECT_EQ(+d.text_shadow_col, 0x80000012u);
  EXPECT_EQ(d.font, 0);
}

}  // namespace
