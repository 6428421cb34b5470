// The finder's search end to end: the real program, Wine's notepad and
// winecfg, and windows of the test itself, driven by the real pointer and
// keyboard on the session's display.
#include "testing/gui/gtest_winelib.h"

#include <cstdio>
#include <string>

#include "tools/vblocator/gui/finder_session.h"

namespace finder_test {
namespace {

using gui_test::Key;
using gui_test::MoveTo;

// These tests start the real finder, drive it with the pointer and keys, and compare the text of
// its report area and status line with expected text. The fixture opens notepad before each test
// and finds its edit field; the test then starts the finder, begins a search, moves the pointer
// and waits for the matching text. The seamed build is used where the sequence of report writes
// matters, since it lets a test read them one by one; the plain build shows only the current text.
// Searches are ended with Escape or the right button and the status is checked afterwards. The
// last test uses no fixture and points the finder at a form of the control host instead.
class FinderSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    notepad_ = StartNotepad(notepad_program_);
    ASSERT_NE(notepad_, nullptr);
    edit_ = FindWindowExA(notepad_, nullptr, "Edit", nullptr);
    ASSERT_NE(edit_, nullptr);
  }
  // Placed at y 420, the finder lies below notepad, which ends at y 330, so neither hides a point
  // the tests aim at. Pass true in tests that call WaitWrite.
  bool Start(bool seamed = false) {
    return StartFinder(finder_, 150, 420, seamed);
  }
  // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper: the
  // calling test runs on with the failure recorded.
  void StartSearchByButton() {
    gui_test::Click(Centre(finder_.Item(kLocator)));
    ASSERT_TRUE(WaitText(finder_.Item(kStatus), kSearchOn)) << finder_.Status();
  }
  // Expects an empty caption, so it holds only while nothing has been typed into the field.
  std::string EditReport() const {
    return ReportFor(edit_, GetDlgCtrlID(edit_), "Edit", "");
  }
  std::string NotepadReport() const {
    return ReportFor(notepad_, 0, "Notepad", "Untitled - Notepad");
  }
  // #32768 is the system's window class for menus, so this sees a menu of whichever program shows
  // one. An expected absence costs the full 1500 ms, and an earlier menu must be gone before the
  // call.
  bool ShowsContextMenu() {
    return gui_test::PumpUntil(
        [] {
          HWND menu = FindWindowA("#32768", nullptr);
          return menu && IsWindowVisible(menu);
        },
        1500);
  }

  // Googletest builds a new fixture object for each test, so no notepad, finder or list of writes
  // carries over from one to the next.
  gui_test::Program notepad_program_;
  HWND notepad_ = nullptr;
  HWND edit_ = nullptr;
  Finder finder_;
};

// How a search is started: the "Locator" button, or Enter.
class FinderStart : public FinderSearch,
                    public ::testing::WithParamInterface<bool> {};

TEST_P(FinderStart, ReportsWindowsOfOtherProgramsUnderTheSearchCursor) {
  gui_test::Program winecfg_program;
  HWND winecfg = StartWinecfg(winecfg_program);
  ASSERT_NE(winecfg, nullptr);
  HWND ok = FindWindowExA(winecfg, nullptr, "Button", "OK");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(Start());
  EXPECT_EQ(finder_.Status(), kSearchOff);
  if (GetParam()) {
    StartSearchByButton();
  } else {
    // The pointer waits over the finder's own report area, because a window of another program
    // under it could replace the blank report checked below.
    MoveTo(Centre(finder_.Item(kReport)));
    Key("Return");
    ASSERT_TRUE(WaitText(finder_.Item(kStatus), kSearchOn)) << finder_.Status();
  }
  // A started search writes two spaces, which tells it apart from the empty text of a finder that
  // has not searched yet.
  EXPECT_EQ(finder_.Report(), "  ");

  struct Case {
    const char* where;
    POINT point;
    std::string report;
  };
  // Neighbouring cases name different windows, so each wait can be met only by a new report. The
  // desktop must stay last: its text, cases[4], is compared again after the search.
  const Case cases[] = {
      {"notepad's edit field (a child, empty caption)", Centre(edit_),
       EditReport()},
      {"notepad's caption (a top-level window)", OnCaption(notepad_),
       NotepadReport()},
      {"winecfg's OK button", Centre(ok), ReportFor(ok, 1, "Button", "OK")},
      {"winecfg's caption", OnCaption(winecfg),
       ReportFor(winecfg, 0, "#32770", "Wine configuration")},
      {"the desktop, where no program has a window", POINT{1000, 740},
       ReportFor(GetDesktopWindow(), 0, "#32769", "")},
  };
  for (const auto& c : cases) {
    MoveTo(c.point);
    EXPECT_TRUE(WaitText(finder_.Item(kReport), c.report))
        << c.where << ":\n"
        << finder_.Report() << "\nexpected:\n"
        << c.report;
    // The search cursor shows over the other program's window.
    gui_test::ShownCursor shown = gui_test::CursorOnScreen();
    // The expected picture comes from the cursor resource linked into the test, so the check does
    // not depend on what the finder says it has set.
    gui_test::ShownCursor expected = Expected(SearchCursor());
    EXPECT_EQ(shown.hot_x, 15) << c.where;
    EXPECT_EQ(shown.hot_y, 15) << c.where;
    EXPECT_TRUE(shown.image == expected.image) << c.where;
  }
  SaveScreen(GetParam() ? "finder_search_button.png"
                        : "finder_search_enter.png");

  Key("Escape");
  EXPECT_TRUE(WaitText(finder_.Item(kStatus), kSearchOff));
  // The pointer goes to a window other than the desktop reported last. Were the search still
  // running, the report would change to the edit field's and the final check would fail.
  MoveTo(Centre(edit_));
  gui_test::Pump(300);
  gui_test::ShownCursor after = gui_test::CursorOnScreen();
  EXPECT_FALSE(after.image == Expected(SearchCursor()).image);
  EXPECT_NE(after.hot_x, 15);
  // The report stays after the search.
  EXPECT_EQ(finder_.Report(), cases[4].report);
}

// The parameter true gives the test the suffix "Button" and starts the search by a click; false
// gives "Enter" and the key.
INSTANTIATE_TEST_SUITE_P(ByButtonAndByEnter, FinderStart, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "Button" : "Enter";
                         });

TEST_F(FinderSearch, OwnWindowsAndComingBackNeverRewriteTheReport) {
  ASSERT_TRUE(Start(true));
  StartSearchByButton();
  ASSERT_TRUE(finder_.WaitWrite("  "));
  MoveTo(Centre(edit_));
  ASSERT_TRUE(finder_.WaitWrite(EditReport()));
  // The finder's own window, buttons, report area and status line; then
  // notepad's edit field again, and notepad's caption.
  for (int id : {kLocator, kQuit, kReport, kStatus})
    MoveTo(Centre(finder_.Item(id)));
  MoveTo(OnCaption(finder_.window));
  MoveTo(Centre(edit_));
  POINT inside = Centre(edit_);
  // Still inside the edit field: a move within the window already reported must not write either.
  MoveTo(POINT{inside.x + 20, inside.y + 10});
  MoveTo(OnCaption(notepad_));
  // A write that must not happen cannot be waited for. Waiting for the caption's report reads
  // every write made before it, so a surplus one would appear as an extra entry in the list
  // compared below.
  ASSERT_TRUE(finder_.WaitWrite(NotepadReport()));
  EXPECT_EQ(finder_.writes,
            (std::vector<std::string>{"  ", EditReport(), NotepadReport()}));
}

TEST_F(FinderSearch, RightButtonAnywhereEndsTheSearchWithoutReachingTheWindow) {
  ASSERT_TRUE(Start());
  // Without a search the right button opens notepad's edit menu.
  gui_test::Click(Centre(edit_), gui_test::Button::kRight);
  // This is the control for the check during the search: it proves that a right click here does
  // open a menu when the finder lets it through.
  ASSERT_TRUE(ShowsContextMenu());
  Key("Escape");
  // The menu has to be gone before the search part, or ShowsContextMenu would find this one and
  // report it as new.
  ASSERT_TRUE(gui_test::PumpUntil([] {
    return !FindWindowA("#32768", nullptr) ||
           !IsWindowVisible(FindWindowA("#32768", nullptr));
  }));
  StartSearchByButton();
  MoveTo(Centre(edit_));
  ASSERT_TRUE(WaitText(finder_.Item(kReport), EditReport()));
  gui_test::Click(Centre(edit_), gui_test::Button::kRight);
  EXPECT_TRUE(WaitText(finder_.Item(kStatus), kSearchOff));
  EXPECT_FALSE(ShowsContextMenu());
  SaveScreen("finder_right_button.png");
  EXPECT_EQ(finder_.Report(), EditReport());
  // The arrow is back: the search cursor shows nowhere.
  MoveTo(Centre(finder_.Item(kReport)));
  // There is no text to wait for when a cursor changes, so the display gets a fixed time to catch
  // up.
  gui_test::Pump(300);
  EXPECT_NE(gui_test::CursorOnScreen().hot_x, 15);
  EXPECT_FALSE(gui_test::CursorOnScreen().image ==
               Expected(SearchCursor()).image);
  // A left click elsewhere during a search does not reach the window either:
  // notepad keeps its menu closed.
  StartSearchByButton();
  RECT r;
  GetWindowRect(notepad_, &r);
  gui_test::Click(POINT{r.left + 18, r.top + 34});  // "File"
  // A pulled-down "File" menu has the same window class as a context menu, so the same helper
  // detects it.
  EXPECT_FALSE(ShowsContextMenu());
  Key("Escape");
  EXPECT_TRUE(WaitText(finder_.Item(kStatus), kSearchOff));
}

TEST_F(FinderSearch, EscLocatorTwiceAndANewSearch) {
  ASSERT_TRUE(Start(true));
  // Esc with no search changes nothing.
  MoveTo(Centre(finder_.Item(kReport)));
  Key("Escape");
  // Nothing is expected to change, so the test lets a fixed time pass before it looks.
  gui_test::Pump(300);
  EXPECT_EQ(finder_.Status(), kSearchOff);
  EXPECT_EQ(finder_.Report(), "");

  StartSearchByButton();
  ASSERT_TRUE(finder_.WaitWrite("  "));
  MoveTo(Centre(edit_));
  ASSERT_TRUE(finder_.WaitWrite(EditReport()));
  // "Locator" again (its key, Space, and Enter): the search goes on, the
  // report is not blanked and the same window is not reported again.
  Key("space");
  // The pointer still rests on the edit field. If either key restarted the search, the last
  // reported window would be forgotten and the list would gain a second "  " and a second edit
  // field report.
  Key("Return");
  MoveTo(Centre(edit_));
  MoveTo(OnCaption(notepad_));
  ASSERT_TRUE(finder_.WaitWrite(NotepadReport()));
  EXPECT_EQ(finder_.writes,
            (std::vector<std::string>{"  ", EditReport(), NotepadReport()}));
  EXPECT_EQ(finder_.Status(), kSearchOn);

  Key("Escape");
  ASSERT_TRUE(WaitText(finder_.Item(kStatus), kSearchOff));
  EXPECT_EQ(finder_.Report(), NotepadReport());
  // A new search blanks the report.
  Key("Return");
  ASSERT_TRUE(WaitText(finder_.Item(kStatus), kSearchOn));
  // No pointer move follows the start, so the blank is still there although the pointer rests on
  // notepad's caption.
  EXPECT_EQ(finder_.Report(), "  ");
  Key("Escape");
  EXPECT_TRUE(WaitText(finder_.Item(kStatus), kSearchOff));
}

// An edit field's text is what the field holds now, as typed.
TEST_F(FinderSearch, ReportsTheTextAWindowHoldsNow) {
  // The click gives the field the keyboard focus, so that the typed keys land in it. This must
  // come before the search, during which clicks do not reach notepad.
  gui_test::Click(Centre(edit_));
  gui_test::Type("typed here");
  ASSERT_TRUE(Start());
  StartSearchByButton();
  MoveTo(Centre(edit_));
  EXPECT_TRUE(
      WaitText(finder_.Item(kReport),
               ReportFor(edit_, GetDlgCtrlID(edit_), "Edit", "typed here")))
      << finder_.Report();
  Key("Escape");
  EXPECT_TRUE(WaitText(finder_.Item(kStatus), kSearchOff));
}

// A class name and a caption longer than 126 characters, and a window with
// no caption, of the test's own.
TEST_F(FinderSearch, LongNamesAreCutAt126AndAnEmptyCaptionEndsTheReport) {
  // Both names exceed the limit: of the caption's 153 characters, the cut drops 24 of the 150
  // letters "c" and the whole "END".
  const std::string long_class(200, 'K'),
      long_caption = std::string(150, 'c') + "END";
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = long_class.c_str();
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND named =
      CreateWindowExA(0, long_class.c_str(), long_caption.c_str(),
                      WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 620, 400, 300,
                      120, nullptr, nullptr, wc.hInstance, nullptr);
  // WS_POPUP keeps the system from adding a caption bar, as it does for an overlapped window. The
  // window starts at y 560, 40 pixels below the end of the first one, so both stay reachable.
  HWND bare = CreateWindowExA(0, long_class.c_str(), "",
                              WS_POPUP | WS_BORDER | WS_VISIBLE, 620, 560, 300,
                              120, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(named && bare);
  ASSERT_TRUE(gui_test::WaitVisible(named) && gui_test::WaitVisible(bare));
  ASSERT_TRUE(Start());
  StartSearchByButton();
  std::string cut_class(126, 'K'), cut_caption(126, 'c');
  MoveTo(OnCaption(named));
  EXPECT_TRUE(gui_test::PumpUntil([&] {
    return finder_.Report() == ReportFor(named, 0, cut_class, cut_caption);
  })) << finder_.Report();
  MoveTo(Centre(bare));
  EXPECT_TRUE(gui_test::PumpUntil([&] {
    return finder_.Report() == ReportFor(bare, 0, cut_class, "");
  })) << finder_.Report();
  std::string report = finder_.Report();
  EXPECT_EQ(report.substr(report.rfind('\n') + 1), "Caption: ");
  SaveScreen("finder_long_names.png");
  Key("Escape");
  EXPECT_TRUE(WaitText(finder_.Item(kStatus), kSearchOff));
}

}  // namespace
}  // namespace finder_test

namespace finder_test {
namespace {

// A form of the project's control host holding a PickList control.
TEST(FinderOnHostForm, ReportsTheFormAndItsControl) {
  std::string dir = gui_test::ArtifactPath("finder_host");
  // Wine shows the Unix root as drive Z:, so the Win32 calls need the prefix, while the host is
  // given the plain path. The result is not checked: the call also fails when the folder is left
  // from an earlier run.
  CreateDirectoryA(("Z:" + dir).c_str(), nullptr);
  std::string form_path = dir + "/fruits.frm";
  // CREATE_ALWAYS empties a form file left by an earlier run, so no old text can trail the new
  // one.
  HANDLE file =
      CreateFileA(("Z:" + form_path).c_str(), GENERIC_WRITE, 0, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string form =
      "Library \"picklist\"\n"
      "Begin Form Main\n"
      "  Caption = \"Fruit stand\"\n"
      "  Left = 20\n  Top = 20\n  Width = 300\n  Height = 200\n"
      "  Begin PickList Fruits\n"
      "    Left = 10\n    Top = 10\n    Width = 160\n    Height = 120\n"
      "  End\n"
      "End\n";
  DWORD written = 0;
  WriteFile(file, form.data(), static_cast<DWORD>(form.size()), &written,
            nullptr);
  CloseHandle(file);
  gui_test::Program host;
  ASSERT_TRUE(host.Start(gui_test::ProgramFolder() + "/host.exe.so",
                         {"run", form_path}));
  HWND top = gui_test::FindTopWindow("HostForm", "Fruit stand", 10000);
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(top));
  ASSERT_TRUE(Place(top, 0, 0));
  Finder f;
  ASSERT_TRUE(StartFinder(f, 150, 420));
  gui_test::Click(Centre(f.Item(kLocator)));
  ASSERT_TRUE(WaitText(f.Item(kStatus), kSearchOn));

  MoveTo(OnCaption(top));
  EXPECT_TRUE(
      WaitText(f.Item(kReport), ReportFor(top, 0, "HostForm", "Fruit stand")))
      << f.Report();
  // The control: the deepest window of the form under its centre.
  HWND control = GetWindow(top, GW_CHILD);
  ASSERT_NE(control, nullptr);
  POINT p = Centre(control);
  HWND under = control;
  for (HWND child = control; child && child != under;) {
    under = child;
    POINT q = p;
    ScreenToClient(under, &q);
    child = ChildWindowFromPoint(under, q);
  }
  char name[256];
  GetClassNameA(under, name, sizeof name);
  EXPECT_STREQ(name, "ListBox");  // the list box the PickList control shows
  MoveTo(p);
  // The identifier is expected as a signed 16-bit number: a control id of 40000 would read as
  // -25536. The caption is read from the control itself, so the test does not fix what the list
  // box holds.
  EXPECT_TRUE(
      WaitText(f.Item(kReport),
               ReportFor(under, static_cast<std::int16_t>(GetDlgCtrlID(under)),
                         name, Text(under))))
      << f.Report();
  SaveScreen("finder_host_form.png");
  std::printf("host form's control report:\n%s\n", f.Report().c_str());
  Key("Escape");
  EXPECT_TRUE(WaitText(f.Item(kStatus), kSearchOff));
  // Posting returns at once, where sending would block the test until the host had handled the
  // message; the wait after it is bounded to 5 seconds.
  PostMessageA(top, WM_CLOSE, 0, 0);
  host.Wait(5000);
}

}  // namespace
}  // namespace finder_test
