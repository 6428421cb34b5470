// The command message as a 16-bit procedure receives it, from real input on
// the display: a button click, and an edit field losing the focus.
#include "platform/win16/gtest_winelib.h"

#include <string>
#include <vector>

#include "platform/win16/demo/demo_window.h"
#include "platform/win16/gui_test_tools.h"

namespace {

using namespace win16;

std::vector<std::string> reports;

class DemoWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    reports.clear();
    window_ = demo::CreateDemoWindow(GetModuleHandleA(nullptr),
                                     [](const char* line) { reports.emplace_back(line); });
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(gui_test::WaitVisible(window_));
  }
  void TearDown() override { DestroyWindow(window_); }

  HWND Item(int id) const { return GetDlgItem(window_, id); }
  unsigned Bits16(int id) const { return Bits(To16(Item(id))); }
  POINT Centre(int id) const {
    RECT r;
    GetClientRect(Item(id), &r);
    return gui_test::ScreenPoint(Item(id), r.right / 2, r.bottom / 2);
  }
  bool WaitReport(const std::string& line) {
    return gui_test::PumpUntil([&] {
      for (const auto& r : reports)
        if (r == line) return true;
      return false;
    });
  }

  HWND window_ = nullptr;
};

TEST_F(DemoWindow, ButtonClickArrivesAsCommandWithIdWindowAndCode) {
  gui_test::Click(Centre(demo::kButtonId));
  EXPECT_TRUE(WaitReport("command id=101 window=" + std::to_string(Bits16(demo::kButtonId)) +
                         " code=0"))
      << "reports: " << ::testing::PrintToString(reports);
}

TEST_F(DemoWindow, EditLosingFocusArrivesAsCommandWithCode0x200) {
  gui_test::Click(Centre(demo::kEditId));
  ASSERT_TRUE(gui_test::PumpUntil([&] { return GetFocus() == Item(demo::kEditId); }));
  gui_test::Click(Centre(demo::kButtonId));
  EXPECT_TRUE(WaitReport("command id=103 window=" + std::to_string(Bits16(demo::kEditId)) +
                         " code=512"))
      << "reports: " << ::testing::PrintToString(reports);
}

}  // namespace
