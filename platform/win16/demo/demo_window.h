// The demonstration window of the 16-bit layer: a top-level window of class
// "Win16Demo" whose procedure is a 16-bit one, holding a push button, a list
// box, an edit field and a horizontal scroll bar (platform classes), and a
// painted area drawn by the procedure itself. Each message that the layer
// converts, as the procedure receives it, is reported as one line of text:
//   command id=101 window=74 code=0
//   hscroll code=3 position=0 window=80
//   ctlcolor dc=... window=78 kind=1
//   drawitem id=105 type=4 action=1 window=82 dc=... rect=0,0,60,24
//   user message=1025 wparam=3 lparam=7   (any message from 0x0400 on)
// The program win16demo shows it; the layer's tests drive it.
#ifndef PLATFORM_WIN16_DEMO_DEMO_WINDOW_H
#define PLATFORM_WIN16_DEMO_DEMO_WINDOW_H

#include <windows.h>

#include "platform/win16/win16.h"

namespace demo {

constexpr char kClassName[] = "Win16Demo";
constexpr char kCaption[] = "Win16 demo";

// Control ids and places (client coordinates of the window).
constexpr int kButtonId = 101;
constexpr int kListId = 102;
constexpr int kEditId = 103;
constexpr int kScrollId = 104;
constexpr int kOwnerDrawId = 105;
constexpr RECT kButtonRect{10, 10, 90, 34};
constexpr RECT kListRect{10, 44, 130, 144};
constexpr RECT kEditRect{140, 10, 220, 32};
constexpr RECT kScrollRect{140, 44, 300, 61};
constexpr RECT kOwnerDrawRect{10, 150, 70, 174};
constexpr int kScrollMax = 255;

// The painted area and what is painted in it, in client coordinates:
// a white ground; a rectangle with a black 1-pixel outline filled in
// kFillColour; a red line from kLineFrom to kLineTo (the end point not
// drawn); the text kText in 8-point "MS Sans Serif", black on white,
// centred in kTextRect on one line.
constexpr RECT kPaintRect{140, 70, 300, 190};
constexpr RECT kBoxRect{150, 80, 200, 110};
constexpr COLORREF kFillColour = RGB(0, 0, 255);
constexpr POINT kLineFrom{210, 80};
constexpr POINT kLineTo{290, 80};
constexpr RECT kTextRect{150, 140, 290, 180};
constexpr char kText[] = "Centred";

// The edit field's ground, given by the window's answer to the control-colour
// message.
constexpr COLORREF kEditGround = RGB(255, 255, 192);
// The owner-drawn button, filled by the window through the drawing context of
// the draw-item record.
constexpr COLORREF kOwnerDrawColour = RGB(0, 128, 0);

using Report = void (*)(const char* line);

// Registers the class (once per program) and makes the window, shown at
// (x, y). Reports go to report. Null on failure.
HWND CreateDemoWindow(HINSTANCE instance, Report report, int x = 0, int y = 0);

}  // namespace demo

#endif  // PLATFORM_WIN16_DEMO_DEMO_WINDOW_H
