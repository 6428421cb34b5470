// Scroll messages as a 16-bit procedure receives them, from real clicks on a
// horizontal scroll bar: code in the first parameter, position and the bar's
// window in the halves of the second.
#include "testing/gui/gtest_winelib.h"

#include <cstdio>

#include "testing/gui/demo_fixture.h"

namespace {

using namespace win16;

class ScrollBar : public DemoWindow {
 protected:
  std::string Scroll(int code) const {
    return "hscroll code=" + std::to_string(code) + " position=";
  }
  // The position of the last report of the code.
  bool Reported(int code, unsigned* position = nullptr) const {
    bool found = false;
    for (const auto& r : Reports()) {
      unsigned c, p, w;
      if (std::sscanf(r.c_str(), "hscroll code=%u position=%u window=%u", &c,
                      &p, &w) == 3 &&
          static_cast<int>(c) == code && w == Bits16(demo::kScrollId)) {
        if (position) *position = p;
        found = true;
      }
    }
    return found;
  }
  bool WaitCode(int code, unsigned* position = nullptr) {
    return gui_test::PumpUntil([&] { return Reported(code, position); }, 3000);
  }
  int Position() const { return GetScrollPos(Item(demo::kScrollId), SB_CTL); }
  int ArrowWidth() const { return GetSystemMetrics(SM_CXHSCROLL); }
  int Middle() const {
    return (demo::kScrollRect.bottom - demo::kScrollRect.top) / 2;
  }
  int Width() const { return demo::kScrollRect.right - demo::kScrollRect.left; }
};

TEST_F(ScrollBar, ArrowClicksGiveLineCodesAndEndScroll) {
  gui_test::Click(At(demo::kScrollId, Width() - ArrowWidth() / 2, Middle()));
  EXPECT_TRUE(WaitCode(SB_LINERIGHT)) << All();
  EXPECT_TRUE(WaitCode(SB_ENDSCROLL)) << All();
  EXPECT_EQ(Position(), 1);
  gui_test::Click(At(demo::kScrollId, ArrowWidth() / 2, Middle()));
  EXPECT_TRUE(WaitCode(SB_LINELEFT)) << All();
  EXPECT_EQ(Position(), 0);
}

TEST_F(ScrollBar, PageAreaClicksGivePageCodes) {
  gui_test::Click(At(demo::kScrollId, Width() - ArrowWidth() - 5, Middle()));
  EXPECT_TRUE(WaitCode(SB_PAGERIGHT)) << All();
  ASSERT_TRUE(gui_test::PumpUntil([&] { return Position() == 16; }))
      << Position();
  // The thumb is now right of the left arrow: the page area lies between.
  gui_test::Click(At(demo::kScrollId, ArrowWidth() + 2, Middle()));
  EXPECT_TRUE(WaitCode(SB_PAGELEFT)) << All();
  EXPECT_TRUE(gui_test::PumpUntil([&] { return Position() == 0; }))
      << Position();
}

TEST_F(ScrollBar, ThumbDragGivesTrackingPositionsAndTheFinalPosition) {
  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetScrollBarInfo(Item(demo::kScrollId), OBJID_CLIENT, &info));
  int thumb = (info.xyThumbTop + info.xyThumbBottom) / 2;
  gui_test::Drag(At(demo::kScrollId, thumb, Middle()),
                 At(demo::kScrollId, thumb + 60, Middle()));
  unsigned tracked = 0, final_position = 0;
  EXPECT_TRUE(WaitCode(SB_THUMBTRACK, &tracked)) << All();
  ASSERT_TRUE(WaitCode(SB_THUMBPOSITION, &final_position)) << All();
  EXPECT_GT(tracked, 0u);
  EXPECT_GT(final_position, 0u);
  EXPECT_EQ(Position(), static_cast<int>(final_position));
}

// A scroll message that 16-bit code sends reaches the platform in its own
// packing: the platform's scroll bar of the demo answers nothing to it, so
// the check is made on the way back into the demo's 16-bit procedure.
TEST_F(ScrollBar, ScrollSentBy16BitCodeComesBackUnchanged) {
  Hwnd16 bar = Window16(demo::kScrollId);
  SendMessage16(To16(window_), msg::kHScroll, SB_THUMBPOSITION,
                MakeLong(77, Bits(bar)));
  EXPECT_TRUE(
      Has("hscroll code=4 position=77 window=" + std::to_string(Bits(bar))))
      << All();
  EXPECT_EQ(Position(), 77);
}

}  // namespace
