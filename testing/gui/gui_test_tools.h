// Test tools of the GUI tests: what a person at the screen would do and see,
// on the session's display (scripts/gui-session), for tests that run inside
// Wine (winelib_tests in cmake/winelib.cmake).
//
// How a GUI test is written:
//   #include "testing/gui/gtest_winelib.h"   // GoogleTest under winelib
//   #include "testing/gui/gui_test_tools.h"
//   TEST(Demo, ButtonClick) {
//     HWND w = ...create and show the window...;
//     ASSERT_TRUE(gui_test::WaitVisible(w));
//     gui_test::Click(gui_test::ScreenPoint(button, 5, 5));
//     ASSERT_TRUE(gui_test::PumpUntil([&] { return clicked; }));
//     gui_test::SavePng(gui_test::ReadWindow(w),
//     gui_test::ArtifactPath("demo.png"));
//   }
// and in the folder's CMakeLists.txt: winelib_tests(demo_tests ${dir} LIBS
// ...). Each test case then runs in a session of its own (display, prefix copy,
// warm server), so the real pointer and keyboard are the test's alone.
//
// Caveats:
// - Input goes to the display (XTest), not to a window: the window must be
//   on top and visible where the point is. Wait with WaitVisible first; a
//   click before the window is on screen is lost.
// - The platform reads display events only while the thread that owns the
//   window takes its messages: after input, pump (PumpUntil) for windows of
//   this program; another program pumps its own.
// - Windows of two programs open at the same place unless moved.
// - Times are upper bounds for waiting, never measured results.
#ifndef TESTING_GUI_GUI_TEST_TOOLS_H
#define TESTING_GUI_GUI_TEST_TOOLS_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/picture/window_picture.h"

namespace gui_test {

// --- Waiting ---------------------------------------------------------------

// Takes this thread's messages until done() holds (true) or the time is up
// (false).
bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 5000);
// Takes this thread's messages for the given time.
void Pump(int ms);
// Takes this thread's messages until the window (of any program) is drawn
// (picture::Drawn: mapped and viewable on the display, no painting left to
// do), then lets the display catch up. False when the time is up.
bool WaitVisible(HWND window, int timeout_ms = 5000);

// --- Pixels ------------------------------------------------------------------

// Pixels as 0x00RRGGBB, rows from the top; the window's client area (or the
// whole window) as the platform draws it; a PNG of them (window_picture.h).
using picture::Image;
using picture::ReadWindow;
using picture::Rgb;
using picture::SavePng;
// A part of the display as the display shows it (the X server's own image).
Image ReadScreen(int x, int y, int width, int height);
// Screen rectangle of the window's client area.
RECT ClientOnScreen(HWND window);
// Where a test saves what it saw: $GUI_TEST_ARTIFACTS (the build's
// gui-artifacts folder under ctest), else the current folder.
std::string ArtifactPath(const std::string& name);

// The cursor the display shows now (over whatever window the pointer is),
// as the display draws it (XFixes); empty image when it cannot be read.
struct ShownCursor {
  Image image;  // 0x00RRGGBB where shown, kTransparent elsewhere
  int hot_x = 0;
  int hot_y = 0;
  static constexpr std::uint32_t kTransparent = 0xFF000000;
};
ShownCursor CursorOnScreen();

// --- Input through the display ---------------------------------------------

enum class Button { kLeft = 1, kMiddle = 2, kRight = 3 };
// Modifier keys held during a key or click.
enum Modifier : unsigned { kNone = 0, kShift = 1, kControl = 2, kAlt = 4 };

// A point of the window's client area in screen coordinates.
POINT ScreenPoint(HWND window, int x, int y);
void MoveTo(POINT p);
void Press(Button b = Button::kLeft);
void Release(Button b = Button::kLeft);
void Click(POINT p, Button b = Button::kLeft, unsigned modifiers = kNone);
void DoubleClick(POINT p, Button b = Button::kLeft);
// Presses at from, moves in steps to to, releases there.
void Drag(POINT from, POINT to, Button b = Button::kLeft);
// A key by its X keysym name ("Tab", "Return", "Escape", "a", "F1"...).
void Key(const char* keysym, unsigned modifiers = kNone);
void Type(const std::string& text);

// --- Other programs ----------------------------------------------------------

// A top-level window of any program by class and/or caption (null: any),
// waiting for it to appear; null when the time is up.
HWND FindTopWindow(const char* class_name, const char* caption,
                   int timeout_ms = 5000);

// A program started in this session (wine PATH ARGS...), its standard output
// read line by line.
class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();
  // False when the program cannot be started.
  bool Start(const std::string& path,
             const std::vector<std::string>& args = {});
  // The next line of its output without the line end; false at its end or
  // when the time is up.
  bool ReadLine(std::string& line, int timeout_ms = 5000);
  // Waits for it to end; its exit code, -1 when the time is up (it is then
  // killed).
  int Wait(int timeout_ms = 5000);

 private:
  int pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

// The folder of the test program (where the build puts every GUI program and
// library).
std::string ProgramFolder();

// --- Sound -------------------------------------------------------------------

// What the session's sound device played last (raw samples as the platform
// sent them), empty when nothing played. ClearSound forgets it.
std::vector<std::uint8_t> CapturedSound();
void ClearSound();
// Whether played starts with the whole wave and then starts it again at
// least times - 1 more times. A busy machine can drop a buffer inside a
// repeat, so only the first playing is compared whole.
bool PlaysRepeated(const std::vector<std::uint8_t>& played,
                   const std::vector<std::uint8_t>& wave, int times);

}  // namespace gui_test

#endif  // TESTING_GUI_GUI_TEST_TOOLS_H
