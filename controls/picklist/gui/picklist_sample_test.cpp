// The sample form in the host program, as a user runs it: the script fills
// the list, a click and a double-click on the screen reach the script's
// handlers, and closing the form ends the program.
// clang-format off
#include "testing/gui/gtest_winelib.h"  // before any Windows header
// clang-format on

#include <string>
#include <vector>

#include "testing/gui/gui_test_tools.h"

namespace {

// The next line of the program's output that starts with prefix, skipping
// others (events it prints on the way); empty when none comes.
std::string LineStarting(gui_test::Program& p, const std::string& prefix,
                         std::vector<std::string>* seen) {
  std::string line;
  while (p.ReadLine(line, 10000)) {
    seen->push_back(line);
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return std::string();
}

TEST(PickListSample, TheFruitsFormFillsAndAnswersClicks) {
  const std::string samples = PICKLIST_SAMPLES;
  gui_test::Program host;
  ASSERT_TRUE(
      host.Start(gui_test::ProgramFolder() + "/host.exe.so",
                 {"run", samples + "/fruits.frm", samples + "/fruits.bas"}));
  std::vector<std::string> seen;
  EXPECT_EQ(LineStarting(host, "items:", &seen), "items: 7 first: apple");
  EXPECT_EQ(LineStarting(host, "found:", &seen), "found: Elderberry at 4");

  const HWND form = gui_test::FindTopWindow(nullptr, "Fruits", 10000);
  ASSERT_NE(form, nullptr);
  const HWND list = FindWindowExA(form, nullptr, "ListBox", nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(form));
  const int height =
      static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(height, 0);

  gui_test::Click(gui_test::ScreenPoint(list, 20, 2 * height + height / 2));
  EXPECT_EQ(LineStarting(host, "selected:", &seen), "selected: 1");
  EXPECT_GT(SendMessageA(list, LB_GETSEL, 2, 0), 0);
  EXPECT_EQ(SendMessageA(list, LB_GETSEL, 1, 0), 0);  // Banana was selected
  gui_test::Pump(600);
  gui_test::DoubleClick(
      gui_test::ScreenPoint(list, 20, 4 * height + height / 2));
  EXPECT_EQ(LineStarting(host, "double-clicked:", &seen),
            "double-clicked: Elderberry");
  gui_test::SavePng(gui_test::ReadScreen(0, 0, 400, 300),
                    gui_test::ArtifactPath("picklist_sample.png"));

  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0) << ::testing::PrintToString(seen);
}

}  // namespace
