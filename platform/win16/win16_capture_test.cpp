// Mouse capture: what the platform's own capture gives over another
// program's window, and the 16-bit capture of the layer, driven by the real
// pointer over the window of another program (win16demo).
#include "testing/gui/gtest_winelib.h"

#include <cstdio>
#include <vector>

#include "platform/win16/demo/demo_window.h"
#include "platform/win16/win16.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using namespace win16;

struct Mouse {
  std::uint16_t message;
  WParam16 keys;
  int x, y;
};
std::vector<Mouse> seen;

LResult16 HolderProc(Hwnd16 w, std::uint16_t m, WParam16 wp, LParam16 lp) {
  // The range runs from the move through the three buttons and leaves the wheel out. Positions are
  // read as signed halves: a pointer 5 pixels left of the holder's client area arrives as 0xFFFB
  // and is kept as -5.
  if (m >= WM_MOUSEFIRST && m <= WM_MBUTTONUP)
    seen.push_back({m, wp, static_cast<std::int16_t>(LowWord(lp)),
                    static_cast<std::int16_t>(HighWord(lp))});
  return DefWindowProc16(w, m, wp, lp);
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    // The class outlives a test, and registering its name again would fail, so only the first test
    // registers it.
    static ATOM atom = [] {
      WndClass16 wc;
      wc.proc = HolderProc;
      wc.instance = GetModuleHandleA(nullptr);
      wc.background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.name = "CaptureHolder";
      return RegisterClass16(wc);
    }();
    ASSERT_NE(atom, 0);
    // The border puts the client origin inside the window's corner, so client and screen
    // coordinates differ even for a window at 0,0.
    holder_ = CreateWindowExA(
        0, "CaptureHolder", "holder", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0,
        200, 150, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(gui_test::WaitVisible(holder_));
    ASSERT_TRUE(other_.Start(gui_test::ProgramFolder() + "/win16demo.exe.so",
                             {"400", "300"}));
    other_window_ =
        gui_test::FindTopWindow(demo::kClassName, demo::kCaption, 10000);
    ASSERT_NE(other_window_, nullptr);
    ASSERT_TRUE(gui_test::WaitVisible(other_window_));
    other_button_ = GetDlgItem(other_window_, demo::kButtonId);
    // The pointer starts over the holder.
    gui_test::MoveTo(gui_test::ScreenPoint(holder_, 10, 10));
    gui_test::Pump(100);
  }
  // The capture belongs to the program, not to the fixture, so a test that stopped halfway must
  // not hand its grab on to the next one.
  void TearDown() override {
    ReleaseCapture16();
    DestroyWindow(holder_);
  }

  // Looks through all moves recorded since the last clearing. Pumping is what makes them arrive:
  // the 16-bit capture reads the display in a thread timer and posts to the holder. A false answer
  // takes the whole wait.
  bool SawMoveAt(POINT screen) {
    POINT client = screen;
    ScreenToClient(holder_, &client);
    return gui_test::PumpUntil(
        [&] {
          for (const auto& m : seen)
            if (m.message == WM_MOUSEMOVE && m.x == client.x && m.y == client.y)
              return true;
          return false;
        },
        1500);
  }
  bool Saw(std::uint16_t message) {
    return gui_test::PumpUntil(
        [&] {
          for (const auto& m : seen)
            if (m.message == message) return true;
          return false;
        },
        1500);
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
  EXPECT_FALSE(SawMoveAt(over_other))
      << "the platform's capture changed: the layer's grab "
         "may no longer be needed";
  ReleaseCapture();
}

TEST_F(Capture, MovesOverOtherProgramsReachTheHolderInItsClientCoordinates) {
  SetCapture16(To16(holder_));
  // This would hold with the platform's capture too, which SetCapture16 falls back on when the
  // display cannot be grabbed; the moves below are what show the grab.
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
  // Asked after both clicks have reached the holder, so the silence is not that of a click still
  // under way.
  EXPECT_FALSE(OtherReportsCommand(500))
      << "the other program's button was not pressed";
  // Released, the same click reaches the other program again.
  ReleaseCapture16();
  // The point is the same as before, so the command arriving now also shows that the earlier
  // clicks were on the button.
  gui_test::Click(p);
  EXPECT_TRUE(OtherReportsCommand(3000));
}

TEST_F(Capture, OwnWindowsGetTheirMessagesOnce) {
  SetCapture16(To16(holder_));
  POINT inside = gui_test::ScreenPoint(holder_, 30, 40);
  gui_test::Click(inside);
  ASSERT_TRUE(Saw(WM_LBUTTONUP));
  int downs = 0;
  // A press delivered both by the platform and by the capture's timer would count as two.
  for (const auto& m : seen) downs += m.message == WM_LBUTTONDOWN;
  EXPECT_EQ(downs, 1);
}

}  // namespace

namespace {

// A 32 by 32 monochrome cursor: a black square with a white edge, hot spot
// (7, 9).
HCURSOR SquareCursor() {
  static HCURSOR cursor = [] {
    // 32 rows of 4 bytes, one bit a pixel, the leftmost in the high bit: pixel 10 of a row is byte
    // 1, bit 0x20.
    unsigned char and_bits[128], xor_bits[128];
    for (int y = 0; y < 32; ++y)
      for (int b = 0; b < 4; ++b) {
        // Pixels start transparent (AND 1, XOR 0); clearing AND makes one black, and setting XOR
        // as well makes it white, as at (4, 10) on the edge.
        unsigned char a = 0xFF, x = 0;
        for (int bit = 0; bit < 8; ++bit) {
          int px = b * 8 + bit;
          bool inside = px >= 4 && px < 20 && y >= 4 && y < 20;
          bool edge = inside && (px == 4 || px == 19 || y == 4 || y == 19);
          if (inside) a &= static_cast<unsigned char>(~(0x80 >> bit));
          if (edge) x |= static_cast<unsigned char>(0x80 >> bit);
        }
        and_bits[y * 4 + b] = a;
        xor_bits[y * 4 + b] = x;
      }
    return CreateCursor(GetModuleHandleA(nullptr), 7, 9, 32, 32, and_bits,
                        xor_bits);
  }();
  return cursor;
}

TEST_F(Capture, TheHoldersCursorShowsOverOtherProgramsAndNowhereAfter) {
  SetCapture16(To16(holder_));
  // The cursor goes to the grab at once if it is held; otherwise it is kept for the timer, which
  // hands it over when the grab succeeds.
  SetCursor16(SquareCursor());
  for (POINT p :
       {gui_test::ScreenPoint(other_button_, 5, 5), POINT{1000, 740}}) {
    gui_test::MoveTo(p);
    ASSERT_TRUE(SawMoveAt(p)) << p.x << "," << p.y;
    gui_test::ShownCursor shown = gui_test::CursorOnScreen();
    EXPECT_EQ(shown.hot_x, 7);
    EXPECT_EQ(shown.hot_y, 9);
    ASSERT_EQ(shown.image.width, 32);
    // GiveGrabCursor draws the cursor on black and on white: (10, 10) is black on both, (4, 10)
    // white on both with a sum of 765 against the limit of 384, and (25, 25) keeps both grounds,
    // hence transparent.
    EXPECT_EQ(shown.image.At(10, 10), 0u) << "black inside";
    EXPECT_EQ(shown.image.At(4, 10), 0xFFFFFFu) << "white edge";
    EXPECT_EQ(shown.image.At(25, 25), gui_test::ShownCursor::kTransparent);
  }
  ReleaseCapture16();
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  gui_test::MoveTo(gui_test::ScreenPoint(other_button_, 8, 8));
  gui_test::Pump(300);
  EXPECT_NE(gui_test::CursorOnScreen().hot_y, 9);
}

// The platform's capture, taken and let go by a window of the holder's
// program (as a button pressed by key does), leaves the 16-bit capture held.
TEST_F(Capture, PlatformCaptureTakenForAMomentDoesNotEndIt) {
  SetCapture16(To16(holder_));
  SetCapture(holder_);
  ReleaseCapture();
  // GetCapture() is null by now, so the answer has to come from the layer's own record; the move
  // below shows that the grab goes on too.
  EXPECT_EQ(GetCapture16(), To16(holder_));
  POINT p = gui_test::ScreenPoint(other_window_, 40, 30);
  gui_test::MoveTo(p);
  EXPECT_TRUE(SawMoveAt(p));
}

}  // namespace
