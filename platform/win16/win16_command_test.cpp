// The command message as a 16-bit procedure receives it, from real input on
// the display: a button click, an edit field losing the focus, list box
// clicks; and the same message sent by 16-bit code, as the platform gets it.
#include "testing/gui/gtest_winelib.h"

#include "testing/gui/demo_fixture.h"

namespace {

using namespace win16;

// A platform window procedure that keeps the last command it got.
struct Seen {
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) {
      wparam = wp;
      lparam = lp;
    }
    return DefWindowProcA(w, m, wp, lp);
  }
  static inline WPARAM wparam = 0;
  static inline LPARAM lparam = 0;
};

std::string Command(int id, unsigned window, int code) {
  return "command id=" + std::to_string(id) +
         " window=" + std::to_string(window) + " code=" + std::to_string(code);
}

TEST_F(DemoWindow, ButtonClickArrivesAsCommandWithIdWindowAndCode) {
  gui_test::Click(Centre(demo::kButtonId));
  EXPECT_TRUE(
      WaitReport(Command(demo::kButtonId, Bits16(demo::kButtonId), BN_CLICKED)))
      << All();
}

TEST_F(DemoWindow, EditLosingFocusArrivesAsCommandWithCode0x200) {
  gui_test::Click(Centre(demo::kEditId));
  ASSERT_TRUE(
      gui_test::PumpUntil([&] { return GetFocus() == Item(demo::kEditId); }));
  EXPECT_TRUE(
      WaitReport(Command(demo::kEditId, Bits16(demo::kEditId), EN_SETFOCUS)))
      << All();
  gui_test::Click(Centre(demo::kButtonId));
  EXPECT_TRUE(WaitReport(Command(demo::kEditId, Bits16(demo::kEditId), 0x0200)))
      << All();
}

TEST_F(DemoWindow, ListBoxClicksArriveAsSelectionChangeAndDoubleClick) {
  gui_test::Click(At(demo::kListId, 20, 5));
  EXPECT_TRUE(
      WaitReport(Command(demo::kListId, Bits16(demo::kListId), LBN_SELCHANGE)))
      << All();
  Reports().clear();
  gui_test::DoubleClick(At(demo::kListId, 20, 20));
  EXPECT_TRUE(
      WaitReport(Command(demo::kListId, Bits16(demo::kListId), LBN_DBLCLK)))
      << All();
  EXPECT_EQ(SendMessage16(Window16(demo::kListId), 0x0409, 0, 0), 1);
}

// A command that 16-bit code sends reaches the platform in its own packing:
// the list box's parent is told of a selection change as the platform does.
TEST_F(DemoWindow, CommandSentBy16BitCodeIsRepackedForThePlatform) {
  Hwnd16 list = Window16(demo::kListId);
  HWND native = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr,
                                nullptr, nullptr, nullptr);
  SetWindowLongPtrA(native, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(Seen::Proc));
  SendMessage16(To16(native), msg::kCommand, demo::kListId,
                MakeLong(Bits(list), LBN_DBLCLK));
  EXPECT_EQ(Seen::wparam, MAKEWPARAM(demo::kListId, LBN_DBLCLK));
  EXPECT_EQ(reinterpret_cast<HWND>(Seen::lparam), Item(demo::kListId));
  DestroyWindow(native);
}

}  // namespace
