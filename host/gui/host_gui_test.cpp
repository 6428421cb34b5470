// The host program end to end on the session's display: a form in run mode
// with a script that reacts to a real click, and design mode with a
// property changed in the sheet, a control dragged, an editor run, the form
// saved and loaded again. Each test writes its files in a folder of its
// own and saves what it saw as PNG.
#include "testing/gui/gtest_winelib.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/testing/host_program.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using gui_test::Program;

using host_program::HostPath;
using host_program::Read;
using host_program::ReadUntil;
using host_program::Write;

std::string Folder(const std::string& name) {
  return host_program::Folder("host_" + name);
}

// What the display shows of the window's client area.
gui_test::Image ClientImage(HWND window) {
  const RECT r = gui_test::ClientOnScreen(window);
  return gui_test::ReadScreen(r.left, r.top, r.right - r.left,
                              r.bottom - r.top);
}

// Replaces the whole text of an edit field as a user does: click into it,
// select all from the end, type.
void ReplaceText(HWND field, const std::string& text) {
  gui_test::Click(gui_test::ScreenPoint(field, 5, 5));
  gui_test::Key("End");
  gui_test::Key("Home", gui_test::kShift);
  gui_test::Type(text);
}

// Clicks the button numbered id in window.
void PressButton(HWND window, int id) {
  gui_test::Click(gui_test::ScreenPoint(GetDlgItem(window, id), 10, 5));
}

// Starts the host in design mode on the form file at path and waits for its
// form and its property sheet to show.
void StartDesign(Program& host, const std::string& path, HWND* form,
                 HWND* sheet) {
  ASSERT_TRUE(host.Start(HostPath(), {"design", path}));
  *form = gui_test::FindTopWindow("HostForm", nullptr, 10000);
  *sheet = gui_test::FindTopWindow("HostSheet", "Properties", 10000);
  ASSERT_NE(*form, nullptr);
  ASSERT_NE(*sheet, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(*form));
  ASSERT_TRUE(gui_test::WaitVisible(*sheet));
}

constexpr const char* kRunForm =
    "Library \"probe\"\n"
    "Begin Form Clicks\n"
    "  Caption = \"Clicks\"\n"
    "  Left = 100\n"
    "  Top = 100\n"
    "  Width = 300\n"
    "  Height = 200\n"
    "  BackColor = &H00C0C0C0\n"
    "  Begin Probe Counter\n"
    "    Left = 20\n"
    "    Top = 30\n"
    "    Width = 150\n"
    "    Height = 40\n"
    "    BackColor = &H0000FFFF\n"
    "    ForeColor = &H00000080\n"
    "  End\n"
    "End\n";

TEST(HostProgram, RunModeScriptReactsToARealClick) {
  const std::string dir = Folder("run");
  ASSERT_FALSE(dir.empty());
  Write(dir + "/clicks.frm", kRunForm);
  Write(dir + "/clicks.bas",
        "set Counter.Caption = \"ready\"\n"
        "set Counter.Items(0) = \"kept by the control\"\n"
        "wait\n"
        "print \"ready\", Counter.Caption\n"
        "on Counter.Click\n"
        "  call Counter.Method5 1\n"
        "  set Counter.Caption = \"clicked \" & Counter.Count\n"
        "  print \"count\", Counter.Count\n"
        "end\n");
  Program host;
  ASSERT_TRUE(host.Start(HostPath(), {"run", dir + "/clicks.frm",
                                      dir + "/clicks.bas", "--strings"}));
  std::string seen;
  ASSERT_TRUE(ReadUntil(host, "ready ready", &seen)) << seen;
  HWND form = gui_test::FindTopWindow("HostForm", "Clicks");
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(form));
  const gui_test::Image before = ClientImage(form);
  gui_test::SavePng(before, dir + "/before.png");
  // The control's background answers the control-colour message: yellow.
  EXPECT_EQ(before.At(22, 32), gui_test::Rgb(255, 255, 0));
  EXPECT_EQ(before.At(5, 5), gui_test::Rgb(192, 192, 192));

  gui_test::Click(gui_test::ScreenPoint(form, 100, 60));
  ASSERT_TRUE(ReadUntil(host, "count 1", &seen)) << seen;
  EXPECT_NE(seen.find("event Counter.Click\nevent Counter.Changed\ncount 1\n"),
            std::string::npos)
      << seen;
  gui_test::Pump(700);  // not a double click
  gui_test::Click(gui_test::ScreenPoint(form, 100, 60));
  ASSERT_TRUE(ReadUntil(host, "count 2", &seen)) << seen;
  // The caption the handler set shows: the text pixels changed.
  gui_test::Pump(300);
  const gui_test::Image after = ClientImage(form);
  gui_test::SavePng(after, dir + "/after.png");
  EXPECT_NE(after, before);
  EXPECT_EQ(after.At(22, 32), gui_test::Rgb(255, 255, 0));
  int text_pixels = 0;
  for (int y = 30; y < 70; ++y) {
    for (int x = 20; x < 170; ++x)
      text_pixels += after.At(x, y) == gui_test::Rgb(128, 0, 0);
  }
  EXPECT_GT(text_pixels, 20);

  PostMessageA(form, WM_CLOSE, 0, 0);
  ASSERT_TRUE(
      ReadUntil(host, "strings alive before unload: 1, after: 0", &seen))
      << seen;
  EXPECT_EQ(host.Wait(10000), 0);
}

TEST(HostProgram, ScriptErrorsStopWithTheirNumberAndText) {
  const std::string dir = Folder("errors");
  ASSERT_FALSE(dir.empty());
  Write(dir + "/clicks.frm", kRunForm);
  Write(dir + "/errors.bas",
        "onerror continue\n"
        "set Counter.Items(7) = \"x\"\n"
        "print \"went on\"\n"
        "onerror stop\n"
        "set Counter.Fail = 30001\n"
        "print \"not reached\"\n");
  Program host;
  ASSERT_TRUE(host.Start(HostPath(),
                         {"run", dir + "/clicks.frm", dir + "/errors.bas"}));
  std::string seen;
  ASSERT_TRUE(ReadUntil(host, "went on", &seen)) << seen;
  EXPECT_EQ(host.Wait(10000), 1);
  std::string line;
  EXPECT_FALSE(host.ReadLine(line, 1000)) << line;  // "not reached" never came
}

// A control given no font draws in the one the host reports for it (MS
// Sans Serif 8) from its first paint: the same pixels as a control given
// that font in the file; a font set by the script shows at once.
TEST(HostProgram, AControlDrawsInTheFontTheHostReports) {
  const std::string dir = Folder("font");
  ASSERT_FALSE(dir.empty());
  Write(dir + "/font.frm",
        "Library \"probe\"\n"
        "Begin Form Fonts\n"
        "  Left = 100\n  Top = 100\n  Width = 300\n  Height = 160\n"
        "  Begin Probe Plain\n"
        "    Caption = \"Reported font\"\n"
        "    Left = 10\n    Top = 10\n    Width = 120\n    Height = 30\n"
        "  End\n"
        "  Begin Probe Given\n"
        "    Caption = \"Reported font\"\n"
        "    Left = 150\n    Top = 10\n    Width = 120\n    Height = 30\n"
        "    FontName = \"MS Sans Serif\"\n    FontSize = 8\n"
        "  End\n"
        "End\n");
  Write(dir + "/font.bas",
        "print Plain.FontName, Plain.FontSize\n"
        "wait\n"
        "print \"shown\"\n"
        "on Plain.Click\n"
        "  set Plain.FontSize = 14\n"
        "  print \"bigger\"\n"
        "end\n");
  Program host;
  ASSERT_TRUE(
      host.Start(HostPath(), {"run", dir + "/font.frm", dir + "/font.bas"}));
  std::string seen;
  ASSERT_TRUE(ReadUntil(host, "MS Sans Serif 8", &seen)) << seen;
  ASSERT_TRUE(ReadUntil(host, "shown", &seen)) << seen;
  HWND form = gui_test::FindTopWindow("HostForm", "Fonts");
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(form));
  gui_test::Pump(300);
  const gui_test::Image first = ClientImage(form);
  gui_test::SavePng(first, dir + "/first.png");
  int ink = 0, differ = 0;
  for (int y = 10; y < 40; ++y) {
    for (int x = 10; x < 130; ++x) {
      ink += first.At(x, y) != first.At(12, 38);
      differ += first.At(x, y) != first.At(x + 140, y);
    }
  }
  EXPECT_GT(ink, 30);    // the caption is drawn
  EXPECT_EQ(differ, 0);  // in the very font the other was given
  gui_test::Click(gui_test::ScreenPoint(form, 70, 25));
  ASSERT_TRUE(ReadUntil(host, "bigger", &seen)) << seen;
  gui_test::Pump(300);
  const gui_test::Image bigger = ClientImage(form);
  gui_test::SavePng(bigger, dir + "/bigger.png");
  differ = 0;
  for (int y = 10; y < 40; ++y) {
    for (int x = 10; x < 130; ++x) differ += bigger.At(x, y) != first.At(x, y);
  }
  EXPECT_GT(differ, 30);  // the new size shows at once
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
}

// A key's events come before the Click the list box raises for it, and a
// handler reads the event's parameters by name and decides with if.
TEST(HostProgram, KeyEventsComeFirstAndHandlersReadTheirParameters) {
  const std::string dir = Folder("keys");
  ASSERT_FALSE(dir.empty());
  Write(dir + "/keys.frm",
        "Library \"picklist\"\n"
        "Begin Form Keys\n"
        "  Left = 100\n  Top = 100\n  Width = 260\n  Height = 200\n"
        "  Begin PickList Items\n"
        "    Left = 10\n    Top = 10\n    Width = 200\n    Height = 120\n"
        "  End\n"
        "End\n");
  Write(dir + "/keys.bas",
        "call Items.AddItem \"one\"   # comments after statements\n"
        "call Items.AddItem \"two\"\n"
        "call Items.AddItem \"three\"\n"
        "wait\n"
        "print \"ready\"\n"
        "on Items.KeyDown\n"
        "  if KeyCode = 40\n"
        "    print \"down, shift\", Shift\n"
        "  else\n"
        "    print \"key\", KeyCode\n"
        "  end\n"
        "end\n"
        "on Items.Click\n"
        "  print \"at\", Items.ListIndex + 1 & \" of \" & Items.ListCount\n"
        "end\n");
  Program host;
  ASSERT_TRUE(
      host.Start(HostPath(), {"run", dir + "/keys.frm", dir + "/keys.bas"}));
  std::string seen;
  ASSERT_TRUE(ReadUntil(host, "ready", &seen)) << seen;
  HWND form = gui_test::FindTopWindow("HostForm", "Keys");
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(form));
  gui_test::Click(gui_test::ScreenPoint(form, 40, 16));  // "one"
  ASSERT_TRUE(ReadUntil(host, "at 1 of 3", &seen)) << seen;
  seen.clear();
  gui_test::Key("Down");
  ASSERT_TRUE(ReadUntil(host, "at 2 of 3", &seen)) << seen;
  // (The MouseUp of the click may come in between.)
  EXPECT_NE(seen.find("event Items.KeyDown 40 0\n"
                      "down, shift 0\n"
                      "event Items.Click\n"
                      "at 2 of 3\n"),
            std::string::npos)
      << seen;
  gui_test::SavePng(ClientImage(form), dir + "/keys.png");
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
}

// A handler of a control or event the form lacks is refused before the
// script runs: nothing is printed, exit status 2.
TEST(HostProgram, AnUnknownHandlerEndsTheProgramBeforeItRuns) {
  const std::string dir = Folder("unknown");
  ASSERT_FALSE(dir.empty());
  Write(dir + "/clicks.frm", kRunForm);
  for (const char* handler :
       {"on Counter.Clik\nend\n", "on Nobody.Click\nend\n"}) {
    Write(dir + "/unknown.bas", std::string("print \"ran\"\n") + handler);
    Program host;
    ASSERT_TRUE(host.Start(HostPath(),
                           {"run", dir + "/clicks.frm", dir + "/unknown.bas"}));
    EXPECT_EQ(host.Wait(10000), 2) << handler;
    std::string line;
    EXPECT_FALSE(host.ReadLine(line, 500)) << line;
  }
}

// The n-th fenced block after the README's line heading, as written.
std::string ReadmeBlock(const std::string& heading, int n) {
  std::istringstream in(
      Read(std::string(PROJECT_SOURCE_FOLDER) + "/README.md"));
  std::string line, block;
  bool after = false, inside = false;
  while (std::getline(in, line)) {
    if (!after) {
      after = line == heading;
      continue;
    }
    if (line.rfind("```", 0) == 0) {
      if (inside && n-- == 0) return block;
      inside = !inside;
      block.clear();
      continue;
    }
    if (inside) block += line + "\n";
  }
  return "";
}

// The README's forms and scripts load and run as written, comments and all.
TEST(HostProgram, TheReadmesExamplesRunAsWritten) {
  const std::string dir = Folder("readme");
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char* heading;
    int form, script;  // blocks after the heading
    const char* printed;
  } cases[] = {
      {"### Form files", 0, -1, nullptr},
      {"## The PickList control", 0, 1, "found: Cherry at 2"},
  };
  for (const Case& c : cases) {
    const std::string form = ReadmeBlock(c.heading, c.form);
    ASSERT_NE(form.find("Begin Form"), std::string::npos) << c.heading;
    // The form files' example goes with the scripts' example.
    const std::string script = c.script >= 0 ? ReadmeBlock(c.heading, c.script)
                                             : ReadmeBlock("### Scripts", 0);
    ASSERT_FALSE(script.empty()) << c.heading;
    Write(dir + "/example.frm", form);
    Write(dir + "/example.bas", script);
    Program host;
    ASSERT_TRUE(host.Start(
        HostPath(), {"run", dir + "/example.frm", dir + "/example.bas"}));
    std::string seen;
    ASSERT_TRUE(
        ReadUntil(host, c.printed != nullptr ? c.printed : "items: 2", &seen))
        << c.heading << "\n"
        << seen;
    HWND window = nullptr;
    ASSERT_TRUE(gui_test::PumpUntil([&] {
      window = FindWindowA("HostForm", nullptr);
      return window != nullptr && IsWindowVisible(window);
    }));
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(host.Wait(10000), 0) << c.heading;  // no script error
  }
}

constexpr const char* kDesignForm =
    "Library \"probe\"\n"
    "Begin Form Designed\n"
    "  Caption = \"Designed\"\n"
    "  Left = 60\n"
    "  Top = 60\n"
    "  Width = 300\n"
    "  Height = 200\n"
    "  Begin Probe Probe1\n"
    "    Caption = \"old\"\n"
    "    Left = 10\n"
    "    Top = 10\n"
    "    Width = 120\n"
    "    Height = 30\n"
    "    Note = \"first\"\n"
    "  End\n"
    "End\n";

// Selects the sheet's row that begins with name (rows are NAME\tVALUE).
bool SelectRow(HWND list, const std::string& name) {
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  const int height =
      static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // Across programs the platform hands the text over in its wide form.
    WCHAR wide[256] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, i, 0) >= 250) continue;
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide));
    std::string text;
    for (int k = 0; wide[k] != 0; ++k)
      text.push_back(static_cast<char>(wide[k]));
    if (text.rfind(name + "\t", 0) == 0) {
      SendMessageA(list, LB_SETTOPINDEX, i, 0);
      gui_test::Pump(100);
      const int top =
          static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
      gui_test::Click(
          gui_test::ScreenPoint(list, 20, (i - top) * height + height / 2));
      return true;
    }
  }
  return false;
}

TEST(HostProgram, DesignModeChangesSavesAndReloads) {
  const std::string dir = Folder("design");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/designed.frm";
  Write(path, kDesignForm);
  Program host;
  HWND form = nullptr, sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDesign(host, path, &form, &sheet));
  HWND list = GetDlgItem(sheet, 11);
  HWND edit = GetDlgItem(sheet, 12);
  ASSERT_NE(list, nullptr);

  // Caption through the sheet: pick the row, type, Enter.
  ASSERT_TRUE(SelectRow(list, "Caption"));
  gui_test::Pump(200);
  ReplaceText(edit, "from the sheet");
  gui_test::Key("Return");
  gui_test::Pump(300);

  // Drag the control 40 right and 50 down.
  gui_test::Drag(gui_test::ScreenPoint(form, 60, 20),
                 gui_test::ScreenPoint(form, 100, 70));
  gui_test::Pump(300);

  // The Note editor: the control's popup runs its dialog.
  ASSERT_TRUE(SelectRow(list, "Note"));
  gui_test::Pump(200);
  PressButton(sheet, 15);  // "..."
  HWND dialog = gui_test::FindTopWindow(nullptr, "Probe Note", 10000);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(dialog));
  ReplaceText(GetDlgItem(dialog, 100), "edited");
  gui_test::Key("Return");
  gui_test::Pump(500);

  gui_test::SavePng(ClientImage(form), dir + "/design.png");
  RECT sr;
  GetWindowRect(sheet, &sr);
  gui_test::SavePng(gui_test::ReadScreen(sr.left, sr.top, sr.right - sr.left,
                                         sr.bottom - sr.top),
                    dir + "/sheet.png");

  // A new control from the toolbox (the first class, Probe).
  PressButton(sheet, 19);  // Add
  gui_test::Pump(300);

  // Run: the form is rebuilt in run mode and a click on the control is an
  // event; Design brings back the form as it was.
  PressButton(sheet, 20);  // Run
  std::string seen;
  HWND running = nullptr;
  ASSERT_TRUE(gui_test::PumpUntil([&] {
    running = FindWindowA("HostForm", "Designed (run)");
    return running != nullptr && IsWindowVisible(running);
  }));
  ASSERT_TRUE(gui_test::WaitVisible(running));
  gui_test::Click(gui_test::ScreenPoint(running, 60, 70));
  ASSERT_TRUE(ReadUntil(host, "event Probe1.Click", &seen)) << seen;
  PressButton(sheet, 20);  // Design
  ASSERT_TRUE(gui_test::PumpUntil([&] {
    form = FindWindowA("HostForm", "Designed (design)");
    return form != nullptr && IsWindowVisible(form);
  }));

  PressButton(sheet, 16);  // Save
  ASSERT_TRUE(ReadUntil(host, "saved " + path, &seen)) << seen;
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);

  const std::string saved = Read(path);
  EXPECT_NE(saved.find("Caption = \"from the sheet\""), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("Left = 50\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Top = 60\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Note = \"edited\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("Begin Probe Probe2\n    Left = 8\n    Top = 8\n"),
            std::string::npos)
      << saved;

  // Loaded again in run mode, the form has what was saved.
  Write(dir + "/check.bas",
        "print Probe1.Caption, Probe1.Left, Probe1.Top, Probe1.Note\nquit\n");
  Program again;
  ASSERT_TRUE(again.Start(HostPath(), {"run", path, dir + "/check.bas"}));
  std::string line;
  ASSERT_TRUE(again.ReadLine(line, 10000));
  EXPECT_EQ(line, "from the sheet 50 60 edited");
  EXPECT_EQ(again.Wait(10000), 0);
}

// The grip drawn beyond the selected control's corner sizes it; the value
// field selects its text when it gets the focus and on Ctrl+A, so typing
// replaces the value.
TEST(HostProgram, DesignModeGripAndValueField) {
  const std::string dir = Folder("grip");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/grip.frm";
  Write(path, kDesignForm);
  Program host;
  HWND form = nullptr, sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDesign(host, path, &form, &sheet));
  HWND list = GetDlgItem(sheet, 11);
  HWND edit = GetDlgItem(sheet, 12);
  gui_test::Pump(300);
  // Probe1 (10, 10, 120 by 30) is selected: its grip lies at 130..134,
  // 40..44, on the form.
  const gui_test::Image before = ClientImage(form);
  EXPECT_EQ(before.At(132, 42), gui_test::Rgb(0, 0, 0));
  gui_test::Drag(gui_test::ScreenPoint(form, 132, 42),
                 gui_test::ScreenPoint(form, 182, 72));
  gui_test::Pump(300);
  const gui_test::Image after = ClientImage(form);
  gui_test::SavePng(after, dir + "/sized.png");
  EXPECT_EQ(after.At(182, 72), gui_test::Rgb(0, 0, 0));  // the grip moved
  EXPECT_NE(after.At(132, 42), gui_test::Rgb(0, 0, 0));

  // A click into the field selects the old value: typing replaces it.
  ASSERT_TRUE(SelectRow(list, "Caption"));
  gui_test::Pump(200);
  gui_test::Click(gui_test::ScreenPoint(edit, 5, 5));
  gui_test::Pump(200);
  gui_test::Type("typed");
  gui_test::Key("Return");
  gui_test::Pump(300);
  // Ctrl+A selects it all again after the caret moved.
  ASSERT_TRUE(SelectRow(list, "Note"));
  gui_test::Pump(200);
  gui_test::Click(gui_test::ScreenPoint(edit, 5, 5));
  gui_test::Key("End");
  gui_test::Key("a", gui_test::kControl);
  gui_test::Type("all");
  gui_test::Key("Return");
  gui_test::Pump(300);

  PressButton(sheet, 16);  // Save
  std::string seen;
  ASSERT_TRUE(ReadUntil(host, "saved " + path, &seen)) << seen;
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
  const std::string saved = Read(path);
  EXPECT_NE(saved.find("    Width = 170\n    Height = 60\n"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("Caption = \"typed\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("Note = \"all\""), std::string::npos) << saved;
}

// The selection's marks lie above every control: where the selected
// control's frame crosses a list that overlaps it, the frame shows.
TEST(HostProgram, DesignModeSelectionShowsAboveOverlappingControls) {
  const std::string dir = Folder("overlap");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/overlap.frm";
  Write(path,
        "Library \"probe\"\n"
        "Library \"picklist\"\n"
        "Begin Form Overlap\n"
        "  Left = 60\n  Top = 60\n  Width = 300\n  Height = 200\n"
        "  Begin Probe Tag\n"
        "    Left = 10\n    Top = 10\n    Width = 100\n    Height = 30\n"
        "  End\n"
        "  Begin PickList Items\n"
        "    Left = 60\n    Top = 20\n    Width = 120\n    Height = 80\n"
        "  End\n"
        "End\n");
  Program host;
  HWND form = nullptr, sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDesign(host, path, &form, &sheet));
  gui_test::Pump(500);
  const gui_test::Image tag = ClientImage(form);  // Tag is selected first
  gui_test::SavePng(tag, dir + "/tag.png");
  const uint32_t black = gui_test::Rgb(0, 0, 0);
  // Its right side (x 110, 111), bottom (y 40, 41) and grip, over the list.
  for (const POINT p : {POINT{110, 30}, POINT{111, 60 - 30}, POINT{80, 40},
                        POINT{80, 41}, POINT{113, 43}}) {
    EXPECT_EQ(tag.At(p.x, p.y), black) << p.x << "," << p.y;
  }
  gui_test::Click(gui_test::ScreenPoint(form, 150, 80));  // the list
  gui_test::Pump(500);
  const gui_test::Image items = ClientImage(form);
  gui_test::SavePng(items, dir + "/items.png");
  EXPECT_NE(items.At(110, 30), black);  // Tag's frame has gone
  EXPECT_EQ(items.At(181, 60), black);  // the list's own
  EXPECT_EQ(items.At(120, 18), black);
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
}

// Closing with unsaved changes asks: Cancel goes on, No discards, Yes
// saves; closing with nothing changed asks nothing.
TEST(HostProgram, DesignModeAsksBeforeLosingChanges) {
  const std::string dir = Folder("ask");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/ask.frm";
  for (const bool save : {false, true}) {
    Write(path, kDesignForm);
    Program host;
    HWND form = nullptr, sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartDesign(host, path, &form, &sheet));
    ASSERT_TRUE(SelectRow(GetDlgItem(sheet, 11), "Caption"));
    gui_test::Pump(200);
    ReplaceText(GetDlgItem(sheet, 12), "changed");
    gui_test::Key("Return");
    gui_test::Pump(300);
    auto answer = [&](int button) {
      PostMessageA(form, WM_CLOSE, 0, 0);
      HWND ask = gui_test::FindTopWindow(nullptr, "Unsaved changes", 10000);
      ASSERT_NE(ask, nullptr);
      ASSERT_TRUE(gui_test::WaitVisible(ask));
      gui_test::SavePng(ClientImage(ask), dir + "/ask.png");
      gui_test::Click(gui_test::ScreenPoint(GetDlgItem(ask, button), 10, 5));
      ASSERT_TRUE(gui_test::PumpUntil([&] { return !IsWindow(ask); }, 10000));
    };
    ASSERT_NO_FATAL_FAILURE(answer(IDCANCEL));
    gui_test::Pump(500);
    EXPECT_TRUE(IsWindow(form));  // the session goes on
    ASSERT_NO_FATAL_FAILURE(answer(save ? IDYES : IDNO));
    EXPECT_EQ(host.Wait(10000), 0);
    EXPECT_EQ(Read(path).find("Caption = \"changed\"") != std::string::npos,
              save)
        << Read(path);
  }
  // Nothing changed: the form closes at once.
  Program host;
  HWND form = nullptr, sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDesign(host, path, &form, &sheet));
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
}

constexpr const char* kLabelForm =
    "Library \"embosslbl\"\n"
    "Begin Form Colours\n"
    "  Left = 60\n"
    "  Top = 60\n"
    "  Width = 260\n"
    "  Height = 160\n"
    "  Begin Label3D Label1\n"
    "    Left = 10\n"
    "    Top = 10\n"
    "    Width = 150\n"
    "    Height = 60\n"
    "    BackColor = &H00FFFFFF\n"
    "  End\n"
    "End\n";

// The label keeps Width and Height of its own: typed in the sheet they size
// its window, so Save writes them and the form loaded again draws them.
TEST(HostProgram, TheLabelsOwnWidthInTheSheetIsSavedAndDrawn) {
  const std::string dir = Folder("label_width");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/label.frm";
  Write(path, kLabelForm);
  Program host;
  HWND form = nullptr, sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDesign(host, path, &form, &sheet));
  ASSERT_TRUE(SelectRow(GetDlgItem(sheet, 11), "Width"));
  gui_test::Pump(200);
  ReplaceText(GetDlgItem(sheet, 12), "200");
  gui_test::Key("Return");
  gui_test::Pump(500);
  gui_test::SavePng(ClientImage(form), dir + "/design.png");
  PressButton(sheet, 16);  // Save
  std::string seen;
  ASSERT_TRUE(ReadUntil(host, "saved " + path, &seen)) << seen;
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
  EXPECT_NE(Read(path).find("    Width = 200\n"), std::string::npos)
      << Read(path);

  Write(dir + "/show.bas", "print Label1.Width\nwait\nprint \"shown\"\n");
  Program again;
  ASSERT_TRUE(again.Start(HostPath(), {"run", path, dir + "/show.bas"}));
  ASSERT_TRUE(ReadUntil(again, "200", &seen)) << seen;
  ASSERT_TRUE(ReadUntil(again, "shown", &seen)) << seen;
  HWND running = gui_test::FindTopWindow("HostForm", nullptr, 10000);
  ASSERT_NE(running, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(running));
  gui_test::Pump(300);
  const gui_test::Image shown = ClientImage(running);
  gui_test::SavePng(shown, dir + "/reloaded.png");
  EXPECT_EQ(shown.At(10 + 180, 10 + 30), gui_test::Rgb(255, 255, 255));
  EXPECT_NE(shown.At(10 + 215, 10 + 30), gui_test::Rgb(255, 255, 255));
  PostMessageA(running, WM_CLOSE, 0, 0);
  EXPECT_EQ(again.Wait(10000), 0);
}

// The label's own editor for its background colour: the control makes a
// popup, the host shows it, the popup runs the library's "Set Color" dialog
// through HostDialogBox, and OK writes the colour back through the host.
TEST(HostProgram, DesignModeRunsTheLabelsColourDialog) {
  const std::string dir = Folder("colour");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/label.frm";
  Write(path, kLabelForm);
  Program host;
  HWND form = nullptr, sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDesign(host, path, &form, &sheet));
  ASSERT_TRUE(SelectRow(GetDlgItem(sheet, 11), "BackColor"));
  gui_test::Pump(200);
  PressButton(sheet, 15);  // "..."
  HWND dialog = gui_test::FindTopWindow(nullptr, "Set Color", 10000);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(dialog));
  HWND red = GetDlgItem(dialog, 101);
  ASSERT_NE(red, nullptr);
  ReplaceText(red, "0");
  PressButton(dialog, IDOK);
  ASSERT_TRUE(gui_test::PumpUntil([&] { return !IsWindow(dialog); }, 10000));
  gui_test::Pump(500);
  const gui_test::Image seen = ClientImage(form);
  gui_test::SavePng(seen, dir + "/label.png");
  EXPECT_EQ(seen.At(10 + 75, 10 + 50), gui_test::Rgb(0, 255, 255));

  PressButton(sheet, 16);  // Save
  std::string lines;
  ASSERT_TRUE(ReadUntil(host, "saved " + path, &lines)) << lines;
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
  const std::string saved = Read(path);
  EXPECT_NE(saved.find("BackColor = &H00FFFF00\n"), std::string::npos) << saved;
}

}  // namespace
