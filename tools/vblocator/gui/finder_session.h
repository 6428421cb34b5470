// What the finder's tests share: starting the finder and the programs it is
// tried on, placed apart on the display; reading another program's window
// texts; moving the real pointer; the cursor the finder's resources hold.
#ifndef TOOLS_VBLOCATOR_GUI_FINDER_SESSION_H
#define TOOLS_VBLOCATOR_GUI_FINDER_SESSION_H

#include <windows.h>

#include <string>
#include <vector>

#include "testing/gui/gui_test_tools.h"

namespace finder_test {

constexpr int kLocator = 101, kQuit = 102, kReport = 103, kStatus = 104;
constexpr char kSearchOff[] = "Search is Off";
constexpr char kSearchOn[] = "ESC/right mouse button Stops";

// The window text as the platform holds it (any program's window).
std::string Text(HWND window);
// Waits until the window's text is `text`.
bool WaitText(HWND window, const std::string& text, int timeout_ms = 5000);

// Centre of a window in screen coordinates; a point on a top-level window's
// caption bar, clear of its icon and buttons.
POINT Centre(HWND window);
POINT OnCaption(HWND top);

// Moves another program's top-level window (and its size, when given) and
// waits until it is there and drawn.
bool Place(HWND top, int x, int y, int width = 0, int height = 0);

// The report the finder must show for a window: the identifier, the low 16
// bits of the handle, the class name and the caption.
std::string ReportFor(HWND window, int id, const std::string& class_name,
                      const std::string& caption);

// A finder started in this session: the program, or its seamed build with
// arguments (/fail:register, /fail:create), its window placed at (x, y).
struct Finder {
  gui_test::Program program;
  HWND window = nullptr;
  HWND Item(int id) const { return GetDlgItem(window, id); }
  std::string Report() const { return Text(Item(kReport)); }
  std::string Status() const { return Text(Item(kStatus)); }
  // The seamed build's report writes read so far, each as the area's text.
  std::vector<std::string> writes;
  // Reads writes until `text` has been written (the seamed build only).
  bool WaitWrite(const std::string& text, int timeout_ms = 5000);
};
bool StartFinder(Finder& finder, int x, int y, bool seamed = false,
                 const std::vector<std::string>& args = {});

// Wine's notepad at (0, 0), 600 by 330, and winecfg at (610, 0).
HWND StartNotepad(gui_test::Program& program);
HWND StartWinecfg(gui_test::Program& program);

// The cursor's pixels as the display must show them: kTransparent,
// 0x000000 or 0xFFFFFF for each pixel of a monochrome cursor.
gui_test::ShownCursor Expected(HCURSOR cursor);
// The finder's search cursor, from the resources linked into the tests.
HCURSOR SearchCursor();

// Saves the whole display as a PNG in the test's artifacts.
void SaveScreen(const std::string& name);

}  // namespace finder_test

#endif  // TOOLS_VBLOCATOR_GUI_FINDER_SESSION_H
