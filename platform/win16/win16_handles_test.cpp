// 16-bit handles used for windows (also of another program), drawing
// contexts, fonts and brushes; the control-colour, draw-item and font
// messages that carry them; the version query.
#include "testing/gui/gtest_winelib.h"

#include <cstdio>
#include <vector>

#include "testing/gui/demo_fixture.h"

namespace {

using namespace win16;

TEST(Version, Answers310) {
  std::uint32_t v = GetVersion16();
  EXPECT_EQ(v & 0xFF, 3u) << "major";
  EXPECT_EQ((v >> 8) & 0xFF, 10u) << "minor";
  EXPECT_GE(v >> 16, 0x031Eu) << "DOS 3.30 or later";
}

TEST_F(DemoWindow, WindowHandlesAre16BitsAndComeBackWhole) {
  for (int id :
       {demo::kButtonId, demo::kListId, demo::kEditId, demo::kScrollId}) {
    HWND w = Item(id);
    Hwnd16 h = To16(w);
    EXPECT_EQ(Bits(h), LOWORD(reinterpret_cast<std::uintptr_t>(w)));
    EXPECT_EQ(ToNative(h), w);
    // The bare bits, as read from elsewhere, work as the window too.
    auto bare = reinterpret_cast<HWND>(std::uintptr_t{Bits(h)});
    EXPECT_EQ(GetDlgCtrlID(bare), id);
  }
  SendMessage16(To16(Item(demo::kButtonId)), WM_SETTEXT, 0,
                reinterpret_cast<LParam16>("Pushed"));
  char text[16];
  GetWindowTextA(Item(demo::kButtonId), text, sizeof text);
  EXPECT_STREQ(text, "Pushed");
}

TEST(OtherProgram, WindowHandleBitsWorkAcrossPrograms) {
  gui_test::Program demo_program;
  ASSERT_TRUE(demo_program.Start(
      gui_test::ProgramFolder() + "/win16demo.exe.so", {"300", "200"}));
  std::string line;
  unsigned bits = 0;
  while (bits == 0 && demo_program.ReadLine(line, 10000))
    std::sscanf(line.c_str(), "window=%u", &bits);
  ASSERT_NE(bits, 0u) << "the demo names its window";
  HWND found = gui_test::FindTopWindow(demo::kClassName, demo::kCaption);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Bits(To16(found)), bits);
  EXPECT_EQ(ToNative(Hwnd16{static_cast<std::uint16_t>(bits)}), found);
  ASSERT_TRUE(gui_test::WaitVisible(found));
  // The other program's button, clicked for real, reports through its layer.
  HWND button = GetDlgItem(found, demo::kButtonId);
  gui_test::Click(gui_test::ScreenPoint(button, 10, 10));
  bool clicked = false;
  while (!clicked && demo_program.ReadLine(line, 3000))
    clicked =
        line == "command id=101 window=" + std::to_string(Bits(To16(button))) +
                    " code=0";
  EXPECT_TRUE(clicked) << line;
  // Its caption, written through the 16-bit handle from this program.
  SendMessage16(Hwnd16{static_cast<std::uint16_t>(bits)}, WM_SETTEXT, 0,
                reinterpret_cast<LParam16>("Renamed"));
  char caption[16];
  GetWindowTextA(found, caption, sizeof caption);
  EXPECT_STREQ(caption, "Renamed");
  SendMessage16(Hwnd16{static_cast<std::uint16_t>(bits)}, WM_CLOSE, 0, 0);
  EXPECT_EQ(demo_program.Wait(5000), 0);
}

// The layer answers a window's bits without asking the platform once it has
// found the window alive; a window destroyed since (itself, or as the child
// of one destroyed) is not answered any more, and a new window with the same
// bits is answered at once, though never handed to the layer.
TEST_F(DemoWindow, WindowBitsFollowDestructionAndReuse) {
  auto make = [&](HWND parent) {
    return CreateWindowExA(0, "STATIC", "", parent ? WS_CHILD : WS_POPUP, 0, 0,
                           10, 10, parent, nullptr, nullptr, nullptr);
  };
  struct Case {
    const char* name;
    bool as_child;
  } cases[] = {{"destroyed itself", false},
               {"destroyed with its parent", true}};
  for (const Case& c : cases) {
    HWND parent = c.as_child ? make(window_) : nullptr;
    HWND w = make(parent);
    ASSERT_NE(w, nullptr) << c.name;
    Hwnd16 h = To16(w);
    ASSERT_NE(reinterpret_cast<std::uintptr_t>(w), std::uintptr_t{Bits(h)})
        << "a full handle";
    EXPECT_EQ(ToNative(h), w) << c.name;
    EXPECT_EQ(ToNative(h), w) << c.name << ": answered from the table";
    DestroyWindow(parent ? parent : w);
    EXPECT_NE(ToNative(h), w)
        << c.name << ": a destroyed window is not answered";
    // The platform gives a freed slot out again soon; the new window's bits
    // are answered with it.
    std::vector<HWND> made;
    HWND again = nullptr;
    for (int i = 0; i < 200 && !again; ++i) {
      HWND n = make(nullptr);
      if (LOWORD(reinterpret_cast<std::uintptr_t>(n)) == Bits(h)) {
        again = n;
      } else {
        made.push_back(n);
      }
    }
    for (HWND n : made) DestroyWindow(n);
    if (!again) continue;
    EXPECT_EQ(ToNative(h), again) << c.name;
    DestroyWindow(again);
  }
}

TEST_F(DemoWindow, DrawingHandlesGoThroughTheTable) {
  HDC dc = GetDC(window_);
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0,
                           "MS Sans Serif");
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  Hdc16 dc16 = To16(dc);
  Hfont16 font16 = To16(font);
  Hbrush16 brush16 = To16(brush);
  EXPECT_EQ(ToNative(dc16), dc);
  EXPECT_EQ(ToNative(font16), font);
  EXPECT_EQ(ToNative(brush16), brush);
  // Used through the 16-bit handles, the objects behave as themselves.
  EXPECT_EQ(SetTextColor(ToNative(dc16), RGB(9, 8, 7)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dc), RGB(9, 8, 7));
  HGDIOBJ old = SelectObject(ToNative(dc16), ToNative(font16));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  EXPECT_TRUE(DeleteObject(ToNative(brush16)));
  EXPECT_EQ(GetObjectType(brush), 0u) << "deleted through its 16-bit handle";
  DeleteObject(font);
}

TEST_F(DemoWindow, FontMessagesCarry16BitFonts) {
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0,
                           "MS Sans Serif");
  Hwnd16 button = To16(Item(demo::kButtonId));
  SendMessage16(button, msg::kSetFont, Bits(To16(font)), 1);
  EXPECT_EQ(reinterpret_cast<HFONT>(
                SendMessageA(Item(demo::kButtonId), WM_GETFONT, 0, 0)),
            font);
  LResult16 got = SendMessage16(button, msg::kGetFont, 0, 0);
  EXPECT_EQ(got, Bits(To16(font)));
  EXPECT_EQ(ToNative(Hfont16{static_cast<std::uint16_t>(got)}), font);
  DeleteObject(font);
}

// The edit field asks the demo for its colours: the 16-bit procedure gets
// 0x0019 with the edit field's kind, and the brush it answers paints it.
TEST_F(DemoWindow, ControlColourBrushAnswerPaintsTheEditField) {
  InvalidateRect(Item(demo::kEditId), nullptr, TRUE);
  ASSERT_TRUE(gui_test::WaitVisible(window_));
  EXPECT_TRUE(Has("ctlcolor dc=")) << All();
  bool edit_kind = false;
  for (const auto& r : Reports()) {
    unsigned dc, w, kind;
    if (std::sscanf(r.c_str(), "ctlcolor dc=%u window=%u kind=%u", &dc, &w,
                    &kind) == 3 &&
        w == Bits16(demo::kEditId))
      edit_kind = kind == CTLCOLOR_EDIT && dc != 0;
  }
  EXPECT_TRUE(edit_kind) << All();
  gui_test::Image image = gui_test::ReadWindow(Item(demo::kEditId));
  EXPECT_EQ(
      image.At(image.width / 2, image.height / 2),
      gui_test::Rgb(GetRValue(demo::kEditGround), GetGValue(demo::kEditGround),
                    GetBValue(demo::kEditGround)));
}

// 16-bit code sending the control-colour message to its parent, as a label
// does while it paints: the platform's parent gets its own message for the
// kind, and the brush it answers comes back as a 16-bit brush.
TEST_F(DemoWindow, ControlColourSentBy16BitCodeReachesTheParent) {
  HDC dc = GetDC(Item(demo::kButtonId));
  Reports().clear();
  LResult16 brush =
      SendMessage16(To16(window_), msg::kCtlColor, Bits(To16(dc)),
                    MakeLong(Bits(To16(Item(demo::kButtonId))), CTLCOLOR_BTN));
  char expected[64];
  std::snprintf(expected, sizeof expected, "ctlcolor dc=%u window=%u kind=%u",
                Bits(To16(dc)), Bits16(demo::kButtonId), CTLCOLOR_BTN);
  EXPECT_TRUE(Has(expected)) << All();
  EXPECT_EQ(
      GetObjectType(ToNative(Hbrush16{static_cast<std::uint16_t>(brush)})),
      static_cast<DWORD>(OBJ_BRUSH));
  ReleaseDC(Item(demo::kButtonId), dc);
}

// The owner-drawn button asks the demo to draw it: the draw-item record
// arrives in the 16-bit layout, and its drawing context paints the button.
TEST_F(DemoWindow, DrawItemRecordArrivesIn16BitForm) {
  HWND button = Item(demo::kOwnerDrawId);
  int w = demo::kOwnerDrawRect.right - demo::kOwnerDrawRect.left;
  int h = demo::kOwnerDrawRect.bottom - demo::kOwnerDrawRect.top;
  char expected[96];
  std::snprintf(expected, sizeof expected,
                "drawitem id=%d type=%d action=%d window=%u dc=",
                demo::kOwnerDrawId, ODT_BUTTON, ODA_DRAWENTIRE, Bits16(button));
  EXPECT_TRUE(Has(expected)) << All();
  EXPECT_TRUE(Has("drawitem id=105")) << All();
  bool rect_ok = false;
  for (const auto& r : Reports()) {
    auto at = r.find(" rect=");
    if (r.rfind(expected, 0) == 0 && at != std::string::npos)
      rect_ok = r.substr(at) ==
                " rect=0,0," + std::to_string(w) + "," + std::to_string(h);
  }
  EXPECT_TRUE(rect_ok) << All();
  gui_test::Image image = gui_test::ReadWindow(button);
  EXPECT_EQ(image.At(w / 2, h / 2), gui_test::Rgb(0, 128, 0));
  // And a record that 16-bit code sends goes out in the platform's layout
  // and comes back to the 16-bit procedure as it was.
  Reports().clear();
  DrawItem16 item{ODT_BUTTON,          demo::kOwnerDrawId,   0,
                  ODA_SELECT,          ODS_SELECTED,         To16(button),
                  To16(GetDC(button)), Rect16{1, 2, 30, 20}, 0x12345678};
  SendMessage16(To16(window_), msg::kDrawItem, demo::kOwnerDrawId,
                reinterpret_cast<LParam16>(&item));
  std::snprintf(
      expected, sizeof expected,
      "drawitem id=105 type=4 action=2 window=%u dc=%u rect=1,2,30,20",
      Bits16(button), Bits(item.dc));
  EXPECT_TRUE(Has(expected)) << All();
  ReleaseDC(button, ToNative(item.dc));
}

}  // namespace
