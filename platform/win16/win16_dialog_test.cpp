// A modal dialog from a template with a 16-bit dialog procedure: the init
// message with the focus window and the start value, the dialog's colours
// asked of the procedure, a real click on OK as the command, the end result.
#include "testing/gui/gtest_winelib.h"

#include <string>
#include <vector>

#include "platform/win16/demo/demo_dialog.h"
#include "platform/win16/win16.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using namespace win16;

constexpr COLORREF kGround = RGB(200, 220, 240);

struct Seen {
  Hwnd16 focus{};
  Hwnd16 edit{};
  LParam16 init = 0;
  bool dialog_kind = false;
  std::vector<std::string> commands;
  gui_test::Image image;
} seen;

HBRUSH ground = nullptr;

std::int16_t DemoDialogProc(Hwnd16 dialog, std::uint16_t m, WParam16 w,
                            LParam16 l) {
  HWND native = ToNative(dialog);
  switch (m) {
    case msg::kInitDialog:
      seen.focus = Hwnd16{w};
      seen.edit = To16(GetDlgItem(native, DEMO_DIALOG_EDIT));
      seen.init = l;
      SetTimer(native, 1, 50, nullptr);
      return 1;
    case msg::kCtlColor:
      if (HighWord(l) == CTLCOLOR_DLG && LowWord(l) == Bits(dialog)) {
        seen.dialog_kind = true;
        return static_cast<std::int16_t>(Bits(To16(ground)));
      }
      return 0;
    case WM_TIMER:
      KillTimer(native, 1);
      if (gui_test::WaitVisible(native)) {
        seen.image = gui_test::ReadWindow(native);
        gui_test::SavePng(seen.image, gui_test::ArtifactPath("dialog.png"));
        gui_test::Click(gui_test::ScreenPoint(GetDlgItem(native, IDOK), 5, 5));
      }
      return 1;
    case msg::kCommand:
      seen.commands.push_back(std::to_string(w) + " " +
                              std::to_string(HighWord(l)));
      if (w == IDOK && LowWord(l) == Bits(To16(GetDlgItem(native, IDOK))))
        EndDialog(native, 77);
      return 1;
    default:
      return 0;
  }
}

TEST(Dialog, RunsWithA16BitDialogProcedure) {
  ground = CreateSolidBrush(kGround);
  INT_PTR result = DialogBox16(GetModuleHandleA(nullptr), "DEMODIALOG",
                               Hwnd16{}, DemoDialogProc, 0x12345);
  EXPECT_EQ(result, 77);
  EXPECT_EQ(seen.init, 0x12345);
  EXPECT_TRUE(seen.dialog_kind);
  // The edit field, the first tab stop, has the focus and loses it to the
  // click on OK.
  EXPECT_EQ(Bits(seen.focus), Bits(seen.edit));
  EXPECT_EQ(seen.commands,
            (std::vector<std::string>{"201 256", "201 512", "1 0"}));
  ASSERT_GT(seen.image.width, 10);
  EXPECT_EQ(seen.image.At(seen.image.width - 3, 2),
            gui_test::Rgb(GetRValue(kGround), GetGValue(kGround),
                          GetBValue(kGround)));
  DeleteObject(ground);
}

TEST(Dialog, MissingTemplateGivesMinus1) {
  EXPECT_EQ(DialogBox16(GetModuleHandleA(nullptr), "NO_SUCH_DIALOG", Hwnd16{},
                        DemoDialogProc, 0),
            -1);
}

}  // namespace
