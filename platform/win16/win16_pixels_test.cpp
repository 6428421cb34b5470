// What the demo paints, read back exactly: a rectangle (right and bottom
// edges excluded), a line (end point not drawn), one line of text centred in
// the bitmap dialog font; and the window's pixels equal the display's.
#include "testing/gui/gtest_winelib.h"

#include <set>

#include "testing/gui/demo_fixture.h"

namespace {

constexpr std::uint32_t kWhite = gui_test::Rgb(255, 255, 255);
constexpr std::uint32_t kBlack = gui_test::Rgb(0, 0, 0);
constexpr std::uint32_t kBlue = gui_test::Rgb(0, 0, 255);
constexpr std::uint32_t kRed = gui_test::Rgb(255, 0, 0);

class Pixels : public DemoWindow {
 protected:
  void SetUp() override {
    DemoWindow::SetUp();
    image_ = gui_test::ReadWindow(window_);
    gui_test::SavePng(image_, gui_test::ArtifactPath(
                                  std::string(::testing::UnitTest::GetInstance()
                                                  ->current_test_info()
                                                  ->name()) +
                                  ".png"));
  }
  gui_test::Image image_;
};

TEST_F(Pixels, RectangleOutlineExcludesTheRightAndBottomEdges) {
  const RECT& r = demo::kBoxRect;
  for (int x = r.left; x < r.right; ++x) {
    EXPECT_EQ(image_.At(x, r.top), kBlack) << x;
    EXPECT_EQ(image_.At(x, r.bottom - 1), kBlack) << x;
    EXPECT_EQ(image_.At(x, r.bottom), kWhite) << x;
  }
  for (int y = r.top; y < r.bottom; ++y) {
    EXPECT_EQ(image_.At(r.left, y), kBlack) << y;
    EXPECT_EQ(image_.At(r.right - 1, y), kBlack) << y;
    EXPECT_EQ(image_.At(r.right, y), kWhite) << y;
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y)
    for (int x = r.left + 1; x < r.right - 1; ++x)
      ASSERT_EQ(image_.At(x, y), kBlue) << x << "," << y;
  EXPECT_EQ(image_.At(r.left - 1, r.top - 1), kWhite);
}

TEST_F(Pixels, LineEndPointIsNotDrawn) {
  for (int x = demo::kLineFrom.x; x < demo::kLineTo.x; ++x)
    EXPECT_EQ(image_.At(x, demo::kLineFrom.y), kRed) << x;
  EXPECT_EQ(image_.At(demo::kLineTo.x, demo::kLineTo.y), kWhite);
  EXPECT_EQ(image_.At(demo::kLineFrom.x - 1, demo::kLineFrom.y), kWhite);
  EXPECT_EQ(image_.At(demo::kLineFrom.x, demo::kLineFrom.y + 1), kWhite)
      << "not smoothed";
  EXPECT_EQ(image_.At(demo::kLineFrom.x, demo::kLineFrom.y - 1), kWhite)
      << "not smoothed";
}

TEST_F(Pixels, TextIsCentredOnOneLineInTheBitmapFont) {
  // The font's own measures: "MS Sans Serif" 8 is the bitmap font.
  HDC dc = GetDC(window_);
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0,
                           0, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SIZE extent;
  GetTextExtentPoint32A(dc, demo::kText,
                        static_cast<int>(sizeof demo::kText - 1), &extent);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(window_, dc);
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmAveCharWidth, 5);
  EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_VECTOR) << "a bitmap font";

  // The ink lies inside the centred cell of the text, and only black and
  // white are used: no smoothing.
  const RECT& r = demo::kTextRect;
  int cell_left = r.left + (r.right - r.left - extent.cx) / 2;
  int cell_top = r.top + (r.bottom - r.top - extent.cy) / 2;
  int ink_left = r.right, ink_right = r.left, ink_top = r.bottom,
      ink_bottom = r.top;
  std::set<std::uint32_t> colours;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      std::uint32_t p = image_.At(x, y);
      colours.insert(p);
      if (p != kBlack) continue;
      ink_left = std::min(ink_left, x);
      ink_right = std::max(ink_right, x);
      ink_top = std::min(ink_top, y);
      ink_bottom = std::max(ink_bottom, y);
    }
  EXPECT_EQ(colours, (std::set<std::uint32_t>{kBlack, kWhite}));
  EXPECT_GE(ink_left, cell_left);
  EXPECT_LT(ink_right, cell_left + extent.cx);
  EXPECT_GE(ink_top, cell_top);
  EXPECT_LT(ink_bottom, cell_top + extent.cy);
  // Centred: the ink's margins on the two sides differ by the glyphs' own
  // side bearings only.
  EXPECT_LE(std::abs((ink_left - r.left) - (r.right - 1 - ink_right)), 2);
  EXPECT_LE(std::abs((ink_top - r.top) - (r.bottom - 1 - ink_bottom)), 4);
}

TEST_F(Pixels, WindowReadBackEqualsTheDisplay) {
  RECT on_screen = gui_test::ClientOnScreen(window_);
  gui_test::Image screen = gui_test::ReadScreen(
      on_screen.left, on_screen.top, on_screen.right - on_screen.left,
      on_screen.bottom - on_screen.top);
  gui_test::SavePng(screen, gui_test::ArtifactPath(
                                "WindowReadBackEqualsTheDisplay.screen.png"));
  ASSERT_EQ(screen.width, image_.width);
  ASSERT_EQ(screen.height, image_.height);
  EXPECT_TRUE(screen == image_);
}

}  // namespace
