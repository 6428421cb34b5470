// The finder as a program: its window as the template makes it, the system
// menu and the About box, Quit and the exit codes, a second copy, and the
// copy key.
#include "testing/gui/gtest_winelib.h"

#include <cstring>
#include <string>

#include "tools/vblocator/finder_window.h"
#include "tools/vblocator/gui/finder_session.h"

namespace finder_test {
namespace {

using gui_test::Key;
using gui_test::MoveTo;

// The window made in this process from the template linked into the tests.
TEST(FinderWindow, IsMadeAsTheTemplateSaysWithItsSystemMenuAdjusted) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  ASSERT_TRUE(finder::RegisterFinderClass(instance));
  HWND w = finder::CreateFinderWindow(instance);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(w));

  char name[64];
  GetClassNameA(w, name, sizeof name);
  EXPECT_STREQ(name, "VBLocator");
  EXPECT_EQ(Text(w), "VBLocator");
  EXPECT_EQ(GetClassLongPtrA(w, GCL_CBWNDEXTRA), 30);
  EXPECT_EQ(GetClassLongPtrA(w, GCL_CBCLSEXTRA), 0);
  EXPECT_EQ(GetClassLongPtrA(w, GCL_STYLE), 0);
  EXPECT_NE(GetClassLongPtrA(w, GCLP_HICON), 0);
  EXPECT_EQ(GetClassLongPtrA(w, GCLP_HBRBACKGROUND), COLOR_WINDOW + 1);
  auto style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
  EXPECT_EQ(style & 0x10CA0040u, 0x10CA0040u);
  EXPECT_EQ(style & (WS_POPUP | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
  EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);

  // Position and size in dialog units, 8-point "Helv".
  RECT place{129, 62, 142, 90};
  MapDialogRect(w, &place);
  // The template places the client area.
  RECT client;
  GetClientRect(w, &client);
  POINT origin = gui_test::ScreenPoint(w, 0, 0);
  EXPECT_EQ(origin.x, place.left);
  EXPECT_EQ(origin.y, place.top);
  EXPECT_EQ(client.right, place.right);
  EXPECT_EQ(client.bottom, place.bottom);
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HFONT>(
                 SendMessageA(GetDlgItem(w, kLocator), WM_GETFONT, 0, 0)),
             sizeof font, &font);
  EXPECT_STREQ(font.lfFaceName, "Helv");
  EXPECT_EQ(font.lfHeight,
            -MulDiv(8, GetDeviceCaps(GetDC(nullptr), LOGPIXELSY), 72));

  struct Control {
    int id;
    const char* class_name;
    const char* text;
    DWORD style;  // bits that must be set
    RECT units;   // x, y, width, height in dialog units
  };
  const Control controls[] = {
      {kLocator,
       "Button",
       "Locator",
       BS_PUSHBUTTON | WS_TABSTOP,
       {11, 7, 52, 15}},
      {kQuit, "Button", "Quit", BS_PUSHBUTTON | WS_TABSTOP, {78, 7, 52, 15}},
      {kReport,
       "Static",
       "",
       SS_LEFT | WS_BORDER | WS_GROUP,
       {11, 28, 119, 42}},
      {kStatus,
       "Static",
       "Search is Off",
       SS_CENTER | WS_GROUP,
       {5, 75, 133, 10}},
  };
  for (const auto& c : controls) {
    HWND item = GetDlgItem(w, c.id);
    ASSERT_NE(item, nullptr) << c.id;
    GetClassNameA(item, name, sizeof name);
    EXPECT_STREQ(name, c.class_name) << c.id;
    EXPECT_EQ(Text(item), c.text) << c.id;
    auto item_style = static_cast<DWORD>(GetWindowLongA(item, GWL_STYLE));
    // The platform draws a static's border as a sunken edge.
    if (GetWindowLongA(item, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)
      item_style |= WS_BORDER;
    EXPECT_EQ(item_style & c.style, c.style) << c.id;
    EXPECT_EQ(item_style & 0xF, c.style & 0xF)
        << c.id;  // the kind of button or static
    // Each number maps on its own, as the dialog manager maps them.
    RECT expected = c.units, r;
    MapDialogRect(w, &expected);
    expected.right += expected.left;
    expected.bottom += expected.top;
    GetWindowRect(item, &r);
    MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_TRUE(EqualRect(&r, &expected))
        << c.id << ": " << r.left << "," << r.top << "," << r.right << ","
        << r.bottom << " expected " << expected.left << "," << expected.top
        << "," << expected.right << "," << expected.bottom;
  }

  // The first paint adjusted the system menu and gave the focus to "Locator".
  EXPECT_EQ(GetFocus(), GetDlgItem(w, kLocator));
  HMENU menu = GetSystemMenu(w, FALSE);
  int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 3);
  EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND),
            static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_NE(GetMenuState(menu, SC_MOVE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_NE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_TRUE(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(menu, count - 1), 105u);
  char item_text[64] = "";
  GetMenuStringA(menu, count - 1, item_text, sizeof item_text, MF_BYPOSITION);
  EXPECT_STREQ(item_text, "About VB&Locator...");
  gui_test::SavePng(gui_test::ReadWindow(w, false),
                    gui_test::ArtifactPath("finder_window.png"));
  DestroyWindow(w);
}

TEST(FinderProgram, AboutBoxFromTheSystemMenu) {
  Finder f;
  ASSERT_TRUE(StartFinder(f, 200, 200));
  Key("space", gui_test::kAlt);
  HWND menu = nullptr;
  ASSERT_TRUE(gui_test::PumpUntil([&] {
    return (menu = FindWindowA("#32768", nullptr)) && IsWindowVisible(menu);
  }));
  // Up from the first item reaches the last: the About item.
  Key("Up");
  gui_test::Pump(200);
  SaveScreen("finder_system_menu.png");
  Key("Return");
  HWND about = gui_test::FindTopWindow("#32770", "About VBLocator");
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(about));
  EXPECT_EQ(GetWindow(about, GW_OWNER), f.window);
  std::string text = Text(GetDlgItem(about, 0xFFFF));
  EXPECT_EQ(text.substr(0, text.find('\n')), "VBLocator v1.0");
  EXPECT_NE(text.find('\n'), std::string::npos);
  EXPECT_NE(FindWindowExA(about, nullptr, "Button", "OK"), nullptr);
  SaveScreen("finder_about.png");
  Key("Return");
  EXPECT_TRUE(gui_test::PumpUntil([&] { return !IsWindow(about); }));
  gui_test::Click(Centre(f.Item(kQuit)));
  EXPECT_EQ(f.program.Wait(), 0);
}

TEST(FinderProgram, QuitEndsTheProgramWithExitCode0AndFreesThePointer) {
  gui_test::Program notepad_program;
  HWND notepad = StartNotepad(notepad_program);
  ASSERT_NE(notepad, nullptr);
  HWND edit = FindWindowExA(notepad, nullptr, "Edit", nullptr);
  Finder f;
  ASSERT_TRUE(StartFinder(f, 150, 420));
  Key("Return");
  ASSERT_TRUE(WaitText(f.Item(kStatus), kSearchOn));
  // Tab moves the focus to "Quit"; Space presses it during the search.
  Key("Tab");
  ASSERT_TRUE(gui_test::PumpUntil([&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(f.window, nullptr),
                            &info) &&
           info.hwndFocus == f.Item(kQuit);
  }));
  Key("space");
  EXPECT_EQ(f.program.Wait(), 0);
  // The pointer is free again: the right button reaches notepad's edit field.
  gui_test::Click(Centre(edit), gui_test::Button::kRight);
  EXPECT_TRUE(gui_test::PumpUntil([] {
    HWND menu = FindWindowA("#32768", nullptr);
    return menu && IsWindowVisible(menu);
  }));
  Key("Escape");
}

TEST(FinderProgram, FailedRegistrationOrCreationEndsWithExitCode1) {
  for (const char* seam : {"/fail:register", "/fail:create"}) {
    gui_test::Program p;
    ASSERT_TRUE(p.Start(gui_test::ProgramFolder() + "/vblocator_seamed.exe.so",
                        {seam}));
    EXPECT_EQ(p.Wait(10000), 1) << seam;
    EXPECT_EQ(FindWindowA("VBLocator", nullptr), nullptr) << seam;
  }
  // The same build without a seam runs and quits with 0.
  Finder f;
  ASSERT_TRUE(StartFinder(f, 200, 200, true));
  gui_test::Click(Centre(f.Item(kQuit)));
  EXPECT_EQ(f.program.Wait(), 0);
}

TEST(FinderProgram, SecondCopyHasItsOwnWindowAndReportsTheFirst) {
  Finder first, second;
  ASSERT_TRUE(StartFinder(first, 50, 400));
  ASSERT_TRUE(StartFinder(second, 400, 400));
  ASSERT_NE(first.window, second.window);
  EXPECT_NE(GetWindowThreadProcessId(first.window, nullptr),
            GetWindowThreadProcessId(second.window, nullptr));
  gui_test::Click(Centre(second.Item(kLocator)));
  ASSERT_TRUE(WaitText(second.Item(kStatus), kSearchOn));
  EXPECT_EQ(first.Status(), kSearchOff);
  MoveTo(Centre(first.Item(kQuit)));
  EXPECT_TRUE(WaitText(second.Item(kReport),
                       ReportFor(first.Item(kQuit), 102, "Button", "Quit")))
      << second.Report();
  MoveTo(Centre(first.Item(kReport)));
  EXPECT_TRUE(WaitText(second.Item(kReport),
                       ReportFor(first.Item(kReport), 103, "Static", "")))
      << second.Report();
  SaveScreen("finder_two_copies.png");
  Key("Escape");
  ASSERT_TRUE(WaitText(second.Item(kStatus), kSearchOff));
  gui_test::Click(Centre(first.Item(kQuit)));
  EXPECT_EQ(first.program.Wait(), 0);
  gui_test::Click(Centre(second.Item(kQuit)));
  EXPECT_EQ(second.program.Wait(), 0);
}

// The clipboard is opened for a moment by the platform's keeper after each
// change: both helpers wait until it can be opened.
bool OpenTheClipboard() {
  return gui_test::PumpUntil([] { return OpenClipboard(nullptr) != FALSE; });
}

bool EmptyTheClipboard() {
  if (!OpenTheClipboard()) return false;
  bool emptied = EmptyClipboard();
  return CloseClipboard() && emptied;
}

std::string ClipboardText() {
  std::string text;
  if (!OpenTheClipboard()) return text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(data))) text = p;
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

TEST(FinderProgram, CtrlCCopiesTheLastReport) {
  gui_test::Program notepad_program;
  HWND notepad = StartNotepad(notepad_program);
  ASSERT_NE(notepad, nullptr);
  Finder f;
  ASSERT_TRUE(StartFinder(f, 150, 420));
  ASSERT_TRUE(EmptyTheClipboard());
  Key("Return");
  ASSERT_TRUE(WaitText(f.Item(kStatus), kSearchOn));
  MoveTo(OnCaption(notepad));
  std::string report = ReportFor(notepad, 0, "Notepad", "Untitled - Notepad");
  ASSERT_TRUE(WaitText(f.Item(kReport), report));
  Key("c", gui_test::kControl);
  std::string copied =
      "ID: 0\r\nhWnd: " + report.substr(report.find("hWnd: ") + 6);
  for (std::size_t at = 0;
       (at = copied.find('\n', at + 2)) != std::string::npos;)
    if (copied[at - 1] != '\r') copied.insert(at, "\r");
  EXPECT_TRUE(gui_test::PumpUntil([&] { return ClipboardText() == copied; }))
      << ClipboardText();
  // After the search the last report is still copied; the search goes on
  // undisturbed by the key.
  EXPECT_EQ(f.Status(), kSearchOn);
  Key("Escape");
  ASSERT_TRUE(WaitText(f.Item(kStatus), kSearchOff));
  ASSERT_TRUE(EmptyTheClipboard());
  Key("c", gui_test::kControl);
  EXPECT_TRUE(gui_test::PumpUntil([&] { return ClipboardText() == copied; }))
      << ClipboardText();
  EXPECT_EQ(f.Report(), report);
}

}  // namespace
}  // namespace finder_test
