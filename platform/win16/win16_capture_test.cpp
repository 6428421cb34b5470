// Mouse capture: what the platform's own capture gives over another
// program's window, and the 16-bit capture of the layer, driven by the real
// pointer over the window of another program (win16demo).
#include "platform/win16/gtest_winelib.h"

#include <cstdio>
#include <vector>

#include "platform/win16/demo/demo_window.h"
#include "platform/win16/gui_test_tools.h"
#include "platform/win16/win16.h"

namespace {

using namespace win16;

struct Mouse {
  std::uint16_t message;
  WParam16 keys;
  int x, y;
};
std::vector<Mouse> seen;

LResult16 HolderProc(Hwnd16 w, std::uint16_t m, WParam16 wp, LParam16 lp) {
  if (m >= WM_MOUSEFIRST && m <= WM_MBUTTONUP)
    seen.push_back({m, wp, static_cast<std::int16_t>(LowWord(lp)),
                    static_cast<std::int16_t>(HighWord(lp))});
  return DefWindowProc16(w, m, wp, lp);
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    static ATOM atom = [] {
      WndClass16 wc;
      wc.proc = HolderProc;
      wc.instance = GetModuleHandleA(nullptr);
      wc.background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.name = "CaptureHolder";
      return RegisterClass16(wc);
    }();
    ASSERT_NE(atom, 0);
    holder_ = CreateWindowExA(0, "CaptureHolder", "holder", WS_POPUP | WS_VISIBLE | WS_BORDER, 0,
                              0, 200, 150, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(gui_test::WaitVisible(holder_));
    ASSERT_TRUE(other_.Start(gui_test::ProgramFolder() + "/win16demo.exe.so", {"400", "300"}));
    other_window_ = gui_test::FindTopWindow(demo::kClassName, demo::kCaption, 10000);
    ASSERT_NE(other_window_, nullptr);
    ASSERT_TRUE(gui_test::WaitVisible(other_window_));
    other_button_ = GetDlgItem(other_window_, demo::kButtonId);
    // The pointer starts over the holder.
    gui_test::MoveTo(gui_test::ScreenPoint(holder_, 10, 10));
    gui_test::Pump(100);
  }
  void TearDown() override {
    ReleaseCapture16();
    DestroyWindow(holder_);
  }

  bool SawMoveAt(POINT screen) {
    POINT client = screen;
    ScreenToClient(holder_, &client);
    return gui_test::PumpUntil([&] {
      for (const auto& m : seen)
        if (m.message == WM_MOUSEMOVE && m.x == client.x && m.y == client.y) return true;
      return false;
    }, 1500);
  }
  bool Saw(std::uint16_t message) {
    return gui_test::PumpUntil([&] {
      for (const auto& m : seen)
        if (m.message == message) return true;
      return false;
    }, 1500);
  }
  // The other program's reports in the coming wait, commands only.
  bool OtherReportsCommand(int timeout_ms) {
    std::string line;
    while (other_.ReadLine(line, timeout_ms))
      if (line.rfind("command", 0) == 0) return true;
    return false;
  }

  HWND holder_ = nullptr;
  gui_test::Program other_;
  HWND other_window_ = nullptr;
  HWND other_button_ = nullptr;
};

TEST_F(Capture, PlatformCaptureMissesMovesOverOtherProgramsWithoutAButton) {
  SetCapture(holder_);
  POINT over_other = gui_test::ScreenPoint(other_button_, 5, 5);
  gui_test::MoveTo(over_other);
  EXPECT_FALSE(SawMoveAt(over_other)) << "the platform's capture changed: the layer's hook "
                                         "may no longer be needed";
  ReleaseCapture();
}

TEST_F(Capture, MovesOverOtherProgramsReachTheHolderInItsClientCoordinates) {
  SetCapture16(To16(holder_));
  EXPECT_EQ(GetCapture16(), To16(holder_));
  for (POINT p : {gui_test::ScreenPoint(other_window_, 50, 60),
                  gui_test::ScreenPoint(other_button_, 5, 5)}) {
    gui_test::MoveTo(p);
    EXPECT_TRUE(SawMoveAt(p)) << p.x << "," << p.y;
  }
  ReleaseCapture16();
  EXPECT_EQ(GetCapture16(), Hwnd16{});
  seen.clear();
  POINT later = gui_test::ScreenPoint(other_window_, 70, 80);
  gui_test::MoveTo(later);
  EXPECT_FALSE(SawMoveAt(later)) << "released";
}

TEST_F(Capture, PressesOverOtherProgramsGoToTheHolderOnly) {
  SetCapture16(To16(holder_));
  POINT p = gui_test::ScreenPoint(other_button_, 10, 10);
  gui_test::Click(p);
  EXPECT_TRUE(Saw(WM_LBUTTONDOWN));
  EXPECT_TRUE(Saw(WM_LBUTTONUP));
  gui_test::Click(p, gui_test::Button::kRight);
  EXPECT_TRUE(Saw(WM_RBUTTONUP));
  EXPECT_FALSE(OtherReportsCommand(500)) << "the other program's button was not pressed";
  // Released, the same click reaches the other program again.
  ReleaseCapture16();
  gui_test::Click(p);
  EXPECT_TRUE(OtherReportsCommand(3000));
}

TEST_F(Capture, OwnWindowsGetTheirMessagesOnce) {
  SetCapture16(To16(holder_));
  POINT inside = gui_test::ScreenPoint(holder_, 30, 40);
  gui_test::Click(inside);
  ASSERT_TRUE(Saw(WM_LBUTTONUP));
  int downs = 0;
  for (const auto& m : seen) downs += m.message == WM_LBUTTONDOWN;
  EXPECT_EQ(downs, 1);
}

}  // namespace
