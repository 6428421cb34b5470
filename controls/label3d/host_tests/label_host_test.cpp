// Label3D in the host program, as its user works with it: a form file with
// labels, a script that reads and writes every property, real clicks that
// raise Clicked (and play the wave file), and the WaveFile editor opened
// from the design mode's property sheet. Each test writes its files in a
// folder of its own and saves what it saw as PNG.
#include "testing/gui/gtest_winelib.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "controls/label3d/gui/test_wave.h"
#include "host/testing/host_program.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using gui_test::Program;

using host_program::HostPath;
using host_program::Read;
using host_program::ReadUntil;
using host_program::Write;

// The prefix keeps these folders apart from those of other tests. The wave tests repeat it in the
// names they give MakeWave, so both places have to change together.
std::string Folder(const std::string& name) {
  return host_program::Folder("label_host_" + name);
}

// label_lines goes inside the label's block after its fixed properties, so each line has to bring
// its own indentation and line end. The pixel checks below rely on the label being at (20, 20)
// with a size of 150 by 44.
std::string Form(const std::string& label_lines) {
  return "Library \"embosslbl\"\n"
         "Begin Form Labels\n"
         "  Caption = \"Labels\"\n"
         "  Left = 80\n"
         "  Top = 80\n"
         "  Width = 260\n"
         "  Height = 140\n"
         "  BackColor = &H00C0C0C0\n"
         "  Begin Label3D Label1\n"
         "    Caption = \"Label\"\n"
         "    Left = 20\n"
         "    Top = 20\n"
         "    Width = 150\n"
         "    Height = 44\n"
         "    BackColor = &H00C0C0C0\n" +
         label_lines +
         "  End\n"
         "End\n";
}

TEST(LabelInTheHost, EveryPropertyThroughTheUsersProgram) {
  const std::string dir = Folder("properties");
  ASSERT_FALSE(dir.empty());
  Write(dir + "/labels.frm", Form(""));
  // Prints the values of a new label, writes them all and prints them again, then tries two writes
  // that must be refused. Only onerror continue lets the script reach its last print after those.
  Write(dir + "/props.bas",
        "print \"new\", Label1.Width, Label1.Height, Label1.Raised, "
        "Label1.TextShadow, "
        "Label1.TextShadowCol, Label1.AlignHor, Label1.Border, "
        "Label1.BorderWidth, "
        "Label1.AlignVert, Label1.WaveStyle, Label1.WaveLoop, "
        "Label1.WaveEnabled, "
        "Label1.Version\n"
        "set Label1.Raised = False\n"
        "set Label1.TextShadow = True\n"
        "set Label1.TextShadowCol = &H000000FF\n"
        "set Label1.AlignHor = 2\n"
        "set Label1.Border = False\n"
        "set Label1.BorderWidth = 3\n"
        "set Label1.AlignVert = 1\n"
        "set Label1.WaveStyle = 2\n"
        "set Label1.WaveLoop = True\n"
        "set Label1.WaveEnabled = True\n"
        "set Label1.WaveFile = \"tone.wav\"\n"
        "set Label1.Caption = \"Changed\"\n"
        "set Label1.Width = 60\n"
        "set Label1.Height = 25\n"
        "print \"set\", Label1.Width, Label1.Height, Label1.Raised, "
        "Label1.TextShadow, "
        "Label1.TextShadowCol, Label1.AlignHor, Label1.Border, "
        "Label1.BorderWidth, "
        "Label1.AlignVert, Label1.WaveStyle, Label1.WaveLoop, "
        "Label1.WaveEnabled, "
        "Label1.WaveFile, Label1.Caption\n"
        "onerror continue\n"
        "set Label1.Version = 5\n"
        "set Label1.AlignHor = 3\n"
        "print \"after\", Label1.Version, Label1.AlignHor\n");
  Program host;
  ASSERT_TRUE(
      host.Start(HostPath(), {"run", dir + "/labels.frm", dir + "/props.bas"}));
  std::string seen;
  // The values come in the order of the print line. Raised shows as -1 here although the control
  // itself reads 1, so the script sees the same true value for every flag.
  ASSERT_TRUE(ReadUntil(host, "new 150 44 -1 0 0 0 -1 2 0 0 0 0 100", &seen))
      << seen;
  // The shadow colour &H000000FF prints as 255, and the flags set to True as -1.
  ASSERT_TRUE(ReadUntil(
      host, "set 60 25 0 -1 255 2 0 3 1 2 -1 -1 tone.wav Changed", &seen))
      << seen;
  // Version is still 100, and AlignHor keeps the 2 written before, because 3 is outside its range.
  ASSERT_TRUE(ReadUntil(host, "after 100 2", &seen)) << seen;
  // Width and Height wrote the drawing's size only: the window keeps the
  // size the form file gave it.
  HWND form = gui_test::FindTopWindow("HostForm", "Labels");
  ASSERT_NE(form, nullptr);
  // With no class or title given, this finds the form's first child window, and the label is the
  // only control on it.
  HWND label = FindWindowExA(form, nullptr, nullptr, nullptr);
  ASSERT_NE(label, nullptr);
  RECT r;
  GetClientRect(label, &r);
  EXPECT_EQ(r.right, 150);
  EXPECT_EQ(r.bottom, 44);
  // Posted, not sent, so the test does not wait inside the host's closing. The exit code then
  // shows that the program ended normally.
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
}

TEST(LabelInTheHost, AClickRaisesClickedAfterTheSoundHasPlayed) {
  const std::string dir = Folder("click");
  ASSERT_FALSE(dir.empty());
  // MakeWave does not create directories, so this has to come after Folder, and the name has to
  // repeat the folder made there.
  const auto wave =
      label3d::testing::MakeWave("label_host_click/tone.wav", 300);
  // WaveStyle is left at its creation value 0, the synchronous style, which the comparison after
  // the click depends on.
  Write(dir + "/labels.frm", Form("    WaveEnabled = True\n"
                                  "    WaveFile = \"" +
                                  wave.path + "\"\n"));
  Write(dir + "/click.bas",
        "wait\n"
        "print \"ready\"\n"
        "on Label1.Clicked\n"
        "  print \"clicked\"\n"
        "end\n");
  // Emptied before the program starts, so the capture holds nothing but what this click plays.
  gui_test::ClearSound();
  Program host;
  ASSERT_TRUE(
      host.Start(HostPath(), {"run", dir + "/labels.frm", dir + "/click.bas"}));
  std::string seen;
  // The script prints this after its wait. Clicking earlier could miss the form or the handler.
  ASSERT_TRUE(ReadUntil(host, "ready", &seen)) << seen;
  HWND form = gui_test::FindTopWindow("HostForm", "Labels");
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(form));
  const RECT client = gui_test::ClientOnScreen(form);
  // The picture starts at the form's client corner, so its coordinates are those of the form file.
  const gui_test::Image shown =
      gui_test::ReadScreen(client.left, client.top, 260, 100);
  gui_test::SavePng(shown, dir + "/form.png");
  // A new label as the host makes it: outline, raised bevel, the form's grey.
  EXPECT_EQ(shown.At(20, 20), gui_test::Rgb(0, 0, 0));
  EXPECT_EQ(shown.At(21, 21), gui_test::Rgb(255, 255, 255));
  // The label's outer shaded corner: 150 - 2 = 148 across and 44 - 2 = 42 down, just inside the
  // outline.
  EXPECT_EQ(shown.At(20 + 148, 20 + 42), gui_test::Rgb(128, 128, 128));
  // Well to the right of the short caption, so this is plain background.
  EXPECT_EQ(shown.At(20 + 140, 20 + 20), gui_test::Rgb(192, 192, 192));

  // Inside the label, which covers x 20 to 169 and y 20 to 63 of the form.
  gui_test::Click(gui_test::ScreenPoint(form, 90, 40));
  ASSERT_TRUE(ReadUntil(host, "clicked", &seen)) << seen;
  // Synchronous: the whole sound was on the device when the event ran.
  EXPECT_EQ(gui_test::CapturedSound(), wave.samples);
  EXPECT_EQ(seen.find("clicked\nclicked"), std::string::npos) << seen;
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
}

// Selects the sheet's row that begins with name (rows are NAME\tVALUE).
bool SelectRow(HWND list, const std::string& name) {
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  const int height =
      static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  for (int i = 0; i < count; ++i) {
    WCHAR wide[256] = {};
    // LB_GETTEXT is given no buffer size, so the length is checked first and rows that might not
    // fit are skipped.
    if (SendMessageW(list, LB_GETTEXTLEN, i, 0) >= 250) continue;
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide));
    std::string text;
    // Plain narrowing, which is enough for the ASCII names and values looked for here.
    for (int k = 0; wide[k] != 0; ++k)
      text.push_back(static_cast<char>(wide[k]));
    // The tab belongs to the match, so a name does not match a longer one that begins with it.
    if (text.rfind(name + "\t", 0) == 0) {
      SendMessageA(list, LB_SETTOPINDEX, i, 0);
      gui_test::Pump(100);
      // Read back because the list cannot scroll a row near its end to the top. If row 12 is
      // wanted and row 10 stays on top, with rows 16 high, the click goes to 2 * 16 + 8 = 40.
      const int top =
          static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
      gui_test::Click(
          gui_test::ScreenPoint(list, 20, (i - top) * height + height / 2));
      return true;
    }
  }
  return false;
}

TEST(LabelInTheHost, DesignModeAttachesAWaveFileThroughItsEditor) {
  const std::string dir = Folder("design");
  ASSERT_FALSE(dir.empty());
  const auto wave =
      label3d::testing::MakeWave("label_host_design/bell.wav", 50);
  // Wine shows the Unix root as drive Z, so /tmp/bell.wav is typed in the dialog as
  // Z:\tmp\bell.wav.
  std::string dos = "Z:" + wave.path;
  for (char& c : dos)
    if (c == '/') c = '\\';
  const std::string path = dir + "/labels.frm";
  Write(path, Form(""));
  Program host;
  ASSERT_TRUE(host.Start(HostPath(), {"design", path}));
  HWND form = gui_test::FindTopWindow("HostForm", nullptr, 10000);
  HWND sheet = gui_test::FindTopWindow("HostSheet", "Properties", 10000);
  ASSERT_NE(form, nullptr);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(sheet));
  ASSERT_TRUE(SelectRow(GetDlgItem(sheet, 11), "WaveFile"));
  gui_test::Pump(200);
  gui_test::Click(
      gui_test::ScreenPoint(GetDlgItem(sheet, 15), 10, 5));  // "..."
  HWND dialog = gui_test::FindTopWindow(nullptr, "Attach Wave File...", 10000);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(dialog));
  // End and then Shift+Home select whatever the field already holds, so the typed path replaces it
  // instead of being added to it.
  gui_test::Key("End");
  gui_test::Key("Home", gui_test::kShift);
  gui_test::Type(dos);
  gui_test::Key("Return");
  // The dialog has to be gone before the click on Save, or the click could reach a sheet that is
  // still disabled.
  ASSERT_TRUE(gui_test::PumpUntil([&] { return !IsWindow(dialog); }, 10000));
  gui_test::Pump(300);
  gui_test::Click(gui_test::ScreenPoint(GetDlgItem(sheet, 16), 10, 5));  // Save
  std::string lines;
  // The host reports the save on its output. Reading the file before that could find the old text.
  ASSERT_TRUE(ReadUntil(host, "saved " + path, &lines)) << lines;
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
  const std::string saved = Read(path);
  // Checks the key and the end of the file name only, leaving open how the host writes drive and
  // directories.
  EXPECT_NE(saved.find("WaveFile = \""), std::string::npos) << saved;
  EXPECT_NE(saved.find("bell.wav\""), std::string::npos) << saved;
}

// Fonts as the host reports them: a label given none in its form draws, from
// its first paint, as one given the reported font (MS Sans Serif 8) in the
// file; a font property the program writes shows at once.
TEST(LabelInTheHost, DrawsInTheFontTheHostReportsFromItsFirstPaint) {
  const std::string dir = Folder("font");
  ASSERT_FALSE(dir.empty());
  // The labels differ only in number, position and font lines, so any difference between their
  // pictures comes from the font.
  auto label = [](int n, int left, const std::string& font) {
    return "  Begin Label3D Label" + std::to_string(n) +
           "\n"
           "    Caption = \"Wide caption\"\n"
           "    Left = " +
           std::to_string(left) +
           "\n"
           "    Top = 10\n    Width = 110\n    Height = 40\n"
           "    BackColor = &H00C0C0C0\n" +
           font + "  End\n";
  };
  // At lefts of 10, 130 and 250 with a width of 110 the labels do not overlap, and each can be cut
  // out alone. The second names the font the host should report, the third is the larger one to
  // compare with.
  Write(dir + "/fonts.frm",
        "Library \"embosslbl\"\n"
        "Begin Form Fonts\n"
        "  Caption = \"Fonts\"\n"
        "  Left = 80\n  Top = 80\n  Width = 400\n  Height = 100\n"
        "  BackColor = &H00C0C0C0\n" +
            label(1, 10, "") +
            label(2, 130,
                  "    FontName = \"MS Sans Serif\"\n"
                  "    FontSize = 8\n") +
            label(3, 250, "    FontSize = 12\n") + "End\n");
  // The first line prints the font before any handler has changed it. The handler then writes a
  // single font property, so name and weight have to stay as they were.
  Write(
      dir + "/fonts.bas",
      "print \"reported\", Label1.FontName, Label1.FontSize, Label1.FontBold\n"
      "wait\n"
      "print \"ready\"\n"
      "on Label1.Clicked\n"
      "  set Label1.FontSize = 12\n"
      "  print \"changed\"\n"
      "end\n");
  Program host;
  ASSERT_TRUE(
      host.Start(HostPath(), {"run", dir + "/fonts.frm", dir + "/fonts.bas"}));
  std::string seen;
  ASSERT_TRUE(ReadUntil(host, "reported MS Sans Serif 8 0", &seen)) << seen;
  ASSERT_TRUE(ReadUntil(host, "ready", &seen)) << seen;
  HWND form = gui_test::FindTopWindow("HostForm", "Fonts");
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(form));
  const RECT client = gui_test::ClientOnScreen(form);
  // Every cut has the size of a label, so two labels can be compared as whole pictures wherever
  // they stand on the form.
  auto shown = [&](int left) {
    return gui_test::ReadScreen(client.left + left, client.top + 10, 110, 40);
  };
  const gui_test::Image first = shown(10);
  gui_test::SavePng(gui_test::ReadScreen(client.left, client.top, 380, 60),
                    dir + "/first.png");
  EXPECT_EQ(first, shown(130)) << "the first paint, in " << dir;
  // Shows that the font size does change the picture. Without this, the equality above could also
  // hold for labels that ignore their font.
  EXPECT_NE(first, shown(250));

  // Inside the first label, the only one the script has a handler for.
  gui_test::Click(gui_test::ScreenPoint(form, 40, 20));
  ASSERT_TRUE(ReadUntil(host, "changed", &seen)) << seen;
  gui_test::Pump(300);
  const gui_test::Image changed = shown(10);
  gui_test::SavePng(gui_test::ReadScreen(client.left, client.top, 380, 60),
                    dir + "/changed.png");
  // The third label had size 12 from its form file, so a size set while running has to give the
  // very same pixels.
  EXPECT_EQ(changed, shown(250)) << "after FontSize = 12, in " << dir;
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
}

// The label's own Width and Height as the sheet edits them at design time:
// what the sheet then shows is what Save writes and what the form draws when
// it is loaded again.
TEST(LabelInTheHost, WidthAndHeightTypedInTheSheetAreSavedAndDrawnAgain) {
  const std::string dir = Folder("size");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/labels.frm";
  Write(path, Form(""));
  {
    // The block ends the design program before the saved file is read and opened by a second one.
    Program host;
    ASSERT_TRUE(host.Start(HostPath(), {"design", path}));
    HWND form = gui_test::FindTopWindow("HostForm", nullptr, 10000);
    HWND sheet = gui_test::FindTopWindow("HostSheet", "Properties", 10000);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(gui_test::WaitVisible(sheet));
    HWND rows = GetDlgItem(sheet, 11);
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"Width", "90"},
          std::pair<std::string, std::string>{"Height", "30"}}) {
      ASSERT_TRUE(SelectRow(rows, name)) << name;
      gui_test::Pump(200);
      // Puts the focus in the edit field, which now belongs to the selected row. Return then
      // commits the typed value.
      gui_test::Click(gui_test::ScreenPoint(GetDlgItem(sheet, 12), 10, 5));
      gui_test::Key("End");
      gui_test::Key("Home", gui_test::kShift);
      gui_test::Type(value);
      gui_test::Key("Return");
      gui_test::Pump(300);
      // Reads back the row that is still selected, so this checks what the sheet shows after the
      // commit, not what was typed.
      const int row = static_cast<int>(SendMessageA(rows, LB_GETCURSEL, 0, 0));
      WCHAR wide[256] = {};
      SendMessageW(rows, LB_GETTEXT, row, reinterpret_cast<LPARAM>(wide));
      std::string text;
      for (int c = 0; wide[c] != 0; ++c)
        text.push_back(static_cast<char>(wide[c]));
      EXPECT_EQ(text, name + "\t" + value);
    }
    gui_test::Click(gui_test::ScreenPoint(GetDlgItem(sheet, 16), 10, 5));
    std::string lines;
    ASSERT_TRUE(ReadUntil(host, "saved " + path, &lines)) << lines;
    PostMessageA(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(host.Wait(10000), 0);
  }
  const std::string saved = Read(path);
  // Four spaces and the line end tie the match to the label's block: the form's own Width stands
  // two spaces in, and a value such as 900 would not match.
  EXPECT_NE(saved.find("    Width = 90\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("    Height = 30\n"), std::string::npos) << saved;

  Write(dir + "/ready.bas", "wait\nprint \"ready\"\n");
  Program host;
  ASSERT_TRUE(host.Start(HostPath(), {"run", path, dir + "/ready.bas"}));
  std::string seen;
  ASSERT_TRUE(ReadUntil(host, "ready", &seen)) << seen;
  HWND form = gui_test::FindTopWindow("HostForm", "Labels");
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(gui_test::WaitVisible(form));
  const RECT client = gui_test::ClientOnScreen(form);
  const gui_test::Image shown =
      gui_test::ReadScreen(client.left, client.top, 260, 100);
  gui_test::SavePng(shown, dir + "/reloaded.png");
  // The outline's right and bottom edges where the sheet said, the form's
  // grey beyond them.
  EXPECT_EQ(shown.At(20 + 89, 20 + 10), gui_test::Rgb(0, 0, 0));
  EXPECT_EQ(shown.At(20 + 10, 20 + 29), gui_test::Rgb(0, 0, 0));
  // Between the new edge and the old one. An outline or bevel here would mean that the size from
  // the form file was lost.
  EXPECT_EQ(shown.At(20 + 95, 20 + 10), gui_test::Rgb(192, 192, 192));
  EXPECT_EQ(shown.At(20 + 10, 20 + 35), gui_test::Rgb(192, 192, 192));
  PostMessageA(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(host.Wait(10000), 0);
}

}  // namespace
