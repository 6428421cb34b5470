// Keys through the display: text typed into the demo's edit field, a key
// with Shift held; then the edit field's focus-loss command.
#include "testing/gui/gtest_winelib.h"

#include "testing/gui/demo_fixture.h"

namespace {

// Sends real key events to the demonstration window's edit field and checks the resulting text.
// Each test clicks the field and waits for the focus before typing, because keys go to the window
// that has it. Input arrives with a delay, so results are polled with PumpUntil.
std::string EditText(HWND edit) {
  char text[64] = {};
  GetWindowTextA(edit, text, sizeof text);
  return text;
}

TEST_F(DemoWindow, TypedTextArrivesWithShiftWhereNeeded) {
  HWND edit = Item(demo::kEditId);
  gui_test::Click(Centre(demo::kEditId));
  ASSERT_TRUE(gui_test::PumpUntil([&] { return GetFocus() == edit; }));
  // On a US layout 'H', 'A', 'Z' and '!' need Shift and the rest do not, so Shift changes within
  // one string.
  gui_test::Type("Hi, 42 A-Z!");
  EXPECT_TRUE(gui_test::PumpUntil([&] {
    return EditText(edit) == "Hi, 42 A-Z!";
  })) << EditText(edit);
}

TEST_F(DemoWindow, KeyWithShiftSelectsAndTypingReplacesTheSelection) {
  HWND edit = Item(demo::kEditId);
  gui_test::Click(Centre(demo::kEditId));
  ASSERT_TRUE(gui_test::PumpUntil([&] { return GetFocus() == edit; }));
  gui_test::Type("abc");
  ASSERT_TRUE(gui_test::PumpUntil([&] { return EditText(edit) == "abc"; }))
      << EditText(edit);
  gui_test::Key("Home", gui_test::kShift);
  DWORD start = 0, end = 0;
  EXPECT_TRUE(gui_test::PumpUntil([&] {
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return start == 0 && end == 3;
  })) << start
      << "-" << end;
  gui_test::Type("X");
  EXPECT_TRUE(gui_test::PumpUntil([&] { return EditText(edit) == "X"; }))
      << EditText(edit);
  // The click moves the focus to the button, and the edit field then sends EN_KILLFOCUS, 0x0200 or
  // 512.
  gui_test::Click(Centre(demo::kButtonId));
  EXPECT_TRUE(WaitReport("command id=103 window=" +
                         std::to_string(Bits16(demo::kEditId)) + " code=512"))
      << All();
}

}  // namespace
