// The fixture of the layer's tests: the demonstration window made in this
// program, on screen, its reports kept in order.
#ifndef TESTING_GUI_DEMO_FIXTURE_H
#define TESTING_GUI_DEMO_FIXTURE_H

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win16/demo/demo_window.h"
#include "platform/win16/win16.h"
#include "testing/gui/gui_test_tools.h"

// Creates the demonstration window anew for each test and collects the lines it reports, so a test
// can act on a control and wait for the matching report. SetUp empties the list before the window
// exists, then waits until it is drawn, since a click sent earlier would be lost. WaitReport takes
// messages while Has searches the list.
class DemoWindow : public ::testing::Test {
 protected:
  // The callback in SetUp captures nothing, so it reaches the list through this static function.
  static std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
  }

  void SetUp() override {
    Reports().clear();
    window_ = demo::CreateDemoWindow(
        GetModuleHandleA(nullptr),
        [](const char* line) { Reports().emplace_back(line); });
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(gui_test::WaitVisible(window_));
  }
  void TearDown() override { DestroyWindow(window_); }

  HWND Item(int id) const { return GetDlgItem(window_, id); }
  unsigned Bits16(HWND w) const { return win16::Bits(win16::To16(w)); }
  unsigned Bits16(int id) const { return Bits16(Item(id)); }
  win16::Hwnd16 Window16(int id) const { return win16::To16(Item(id)); }
  POINT At(int id, int x, int y) const {
    return gui_test::ScreenPoint(Item(id), x, y);
  }
  POINT Centre(int id) const {
    RECT r;
    GetClientRect(Item(id), &r);
    return At(id, r.right / 2, r.bottom / 2);
  }
  // Waits for a report that begins with the text.
  bool WaitReport(const std::string& start, int timeout_ms = 3000) {
    return gui_test::PumpUntil([&] { return Has(start); }, timeout_ms);
  }
  bool Has(const std::string& start) const {
    // Searching from position 0 allows a match only at the start; a report already in the list
    // counts too.
    return std::any_of(
        Reports().begin(), Reports().end(),
        [&](const std::string& r) { return r.rfind(start, 0) == 0; });
  }
  std::string All() const { return ::testing::PrintToString(Reports()); }

  HWND window_ = nullptr;
};

#endif  // TESTING_GUI_DEMO_FIXTURE_H
