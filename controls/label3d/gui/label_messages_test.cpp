// The messages LABELWNDPROC keeps, as the host sends them: property reads
// and writes of every label field, Version, the size messages, the caption
// and the font, and which writes repaint (LabelPaint runs counted by the
// control-colour messages that reach the form).
#include "testing/gui/gtest_winelib.h"

#include <cstring>

#include "controls/interface/host_messages.h"
#include "controls/label3d/gui/label_fixture.h"
#include "platform/win16/win16.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using label3d::fixture::Fixture;

// A fresh form in run mode with one label of 70 by 40 for each test, so what one test writes
// cannot reach the next. The form has to be visible before the test body runs, because a hidden
// window gets no WM_PAINT and the paint counts would stay still.
class LabelMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    label_ = host_.AddLabel(10, 10, 70, 40);
    ASSERT_NE(label_, 0u);
    ASSERT_TRUE(gui_test::WaitVisible(host_.form()));
  }
  // Starts from a pattern that no case expects, so a read that reports success without storing a
  // value fails the comparison instead of passing as a leftover 0.
  int32_t Get(uint16_t p) {
    int32_t v = 0x5A5A5A5A;
    EXPECT_EQ(host_.GetProperty(label_, p, &v), 0) << p;
    return v;
  }
  Fixture host_{kModeRun};
  HostControl label_ = 0;
};

// Read before any write. Raised starts as 1 and Border as -1: both mean true, but the raw values
// differ, so code that tests these fields has to compare with 0.
TEST_F(LabelMessages, CreationValuesReadBack) {
  struct Case {
    uint16_t p;
    int32_t v;
  };
  // Width and Height follow the window's first size message.
  const Case cases[] = {
      {kLabelHeight, 40},    {kLabelWidth, 70},        {kLabelRaised, 1},
      {kLabelTextShadow, 0}, {kLabelTextShadowCol, 0}, {kLabelAlignHor, 0},
      {kLabelBorder, -1},    {kLabelBorderWidth, 2},   {kLabelAlignVert, 0},
      {kLabelWaveStyle, 0},  {kLabelWaveLoop, 0},      {kLabelWaveEnabled, 0},
      {kLabelVersion, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.p), c.v) << c.p;
}

TEST_F(LabelMessages,
       EveryFieldIsWrittenAndReadBackAndOnlyDrawingWritesRepaint) {
  // write is as wide as a pointer and read is what the field gives back. Width keeps 16 bits, so
  // 0x10033 reads as 0x33 (51), a BorderWidth of -4 keeps its sign, and TextShadowCol keeps all 32
  // bits.
  struct Case {
    uint16_t p;
    intptr_t write;
    int32_t read;
    bool repaints;
  };
  const Case cases[] = {
      {kLabelHeight, 25, 25, true},
      {kLabelWidth, 0x10033, 0x33, true},  // the low 16 bits
      {kLabelRaised, 0, 0, true},
      {kLabelTextShadow, -1, -1, true},
      {kLabelTextShadowCol, 0x80000012, static_cast<int32_t>(0x80000012), true},
      {kLabelAlignHor, 2, 2, true},
      {kLabelBorder, 0, 0, true},
      {kLabelBorderWidth, -4, -4, true},
      {kLabelAlignVert, 1, 1, true},
      {kLabelWaveStyle, 1, 1, false},
      {kLabelWaveLoop, -1, -1, false},
      {kLabelWaveEnabled, -1, -1, false},
  };
  for (const Case& c : cases) {
    for (int twice = 0; twice < 2;
         ++twice) {  // the second write changes nothing
      // Counted around the one write, so paints from earlier cases do not matter. The difference
      // is taken directly after the call: the paint has to be done when SetProperty returns, and
      // writing an equal value again costs one more.
      const int before = host_.Paints(label_);
      EXPECT_EQ(host_.SetProperty(label_, c.p, c.write), 0);
      EXPECT_EQ(host_.Paints(label_) - before, c.repaints ? 1 : 0) << c.p;
      EXPECT_EQ(Get(c.p), c.read) << c.p;
    }
  }
  EXPECT_EQ(Get(kLabelVersion), 100);
}

TEST_F(LabelMessages, SizeMessagesSetWidthAndHeightWhileWritesLeaveTheWindow) {
  MoveWindow(host_.Window(label_), 10, 10, 90, 33, TRUE);
  EXPECT_EQ(Get(kLabelWidth), 90);
  EXPECT_EQ(Get(kLabelHeight), 33);
  // From here the fields and the window disagree: the fields say 30 by 12, the window stays 90 by
  // 33.
  ASSERT_EQ(host_.SetProperty(label_, kLabelWidth, 30), 0);
  ASSERT_EQ(host_.SetProperty(label_, kLabelHeight, 12), 0);
  RECT r;
  GetClientRect(host_.Window(label_), &r);
  EXPECT_EQ(r.right, 90);
  EXPECT_EQ(r.bottom, 33);
  EXPECT_EQ(Get(kLabelWidth), 30);
  // The drawing follows the written size: the outline's right edge at 29.
  RedrawWindow(host_.Window(label_), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  ASSERT_TRUE(gui_test::WaitVisible(host_.form()));
  const auto seen = gui_test::ReadWindow(host_.Window(label_));
  EXPECT_EQ(seen.At(29, 5), 0u);
  // Likewise the bottom edge, at 12 - 1 = 11.
  EXPECT_EQ(seen.At(5, 11), 0u);
  // Column 89 carried the outline while Width was 90, so this also shows that the erase removed
  // the old drawing.
  EXPECT_NE(seen.At(89, 5), 0u);
}

TEST_F(LabelMessages, CaptionTextWithShortBuffersAndTheStringsItOwns) {
  HWND w = host_.Window(label_);
  char buffer[16];
  // The fill makes a missing terminator visible: a label without a caption must still write an
  // empty string, not just return 0.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(SendMessageA(w, WM_GETTEXT, sizeof buffer,
                         reinterpret_cast<LPARAM>(buffer)),
            0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(SendMessageA(w, WM_GETTEXTLENGTH, 0, 0), 0);

  // The label has no caption yet, so the first SetCaption adds one live string and the second has
  // to release it while adding its own. The net change stays at one.
  const std::size_t strings = host_.live_strings();
  const int paints = host_.Paints(label_);
  host_.SetCaption(label_, "Hello");
  host_.SetCaption(label_, "Hello, world");
  EXPECT_EQ(host_.Paints(label_) - paints, 2);
  EXPECT_EQ(host_.live_strings(), strings + 1);  // the old caption was freed
  EXPECT_EQ(SendMessageA(w, WM_GETTEXTLENGTH, 0, 0), 12);

  struct Case {
    int size;
    int result;
    const char* text;
  };
  // The size counts the terminator, so the result is the smaller of size - 1 and 12: 13 bytes just
  // hold the whole caption, 12 bytes cut it to 11 characters.
  const Case cases[] = {{16, 12, "Hello, world"},
                        {13, 12, "Hello, world"},
                        {12, 11, "Hello, worl"},
                        {4, 3, "Hel"},
                        {1, 0, ""}};
  for (const Case& c : cases) {
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(
        SendMessageA(w, WM_GETTEXT, c.size, reinterpret_cast<LPARAM>(buffer)),
        c.result)
        << c.size;
    EXPECT_STREQ(buffer, c.text) << c.size;
  }
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(SendMessageA(w, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)),
            0);
  EXPECT_EQ(buffer[0], 'x');  // no room: nothing written
}

TEST_F(LabelMessages, FontIsKeptAndRepaints) {
  HWND w = host_.Window(label_);
  HFONT font = CreateFontA(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0,
                           0, 0, "Tahoma");
  EXPECT_EQ(SendMessageA(w, WM_GETFONT, 0, 0), 0);
  const int paints = host_.Paints(label_);
  // The redraw flag in lParam is 0, and the label is still expected to repaint once.
  SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  EXPECT_EQ(host_.Paints(label_) - paints, 1);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)), font);
  // The label's data holds the handle in its To16 form, while WM_GETFONT has to give back the full
  // HFONT that was set.
  EXPECT_EQ(host_.Data(label_).font, win16::Bits(win16::To16(font)));
  DeleteObject(font);
}

TEST_F(LabelMessages, OtherPropertiesGoToTheHost) {
  int32_t v = 0;
  host_.SetColours(RGB(1, 2, 3), RGB(4, 5, 6));
  EXPECT_EQ(host_.GetProperty(label_, kLabelBackColor, &v), 0);
  EXPECT_EQ(v, RGB(1, 2, 3));
  host_.SetWaveFile(label_, "tone.wav");
  EXPECT_EQ(host_.WaveFile(label_), "tone.wav");
  // A string property is read as a string handle in the integer, so the text has to be fetched
  // through the host.
  EXPECT_EQ(host_.GetProperty(label_, kLabelWaveFile, &v), 0);
  EXPECT_STREQ(host_.StringText(static_cast<HostString>(v)), "tone.wav");
  EXPECT_EQ(host_.GetProperty(label_, kLabelCtlName, &v), kErrWriteOnly);
}

}  // namespace
