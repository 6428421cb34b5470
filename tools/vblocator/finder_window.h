// The finder's window: its class, the window made from the template
// "LOCATOR", and FinderWindowProc, which does all of the window's work (the
// window has no dialog procedure).
//
// States: no search (status "Search is Off", arrow cursor, no capture) and a
// search (status "ESC/right mouse button Stops", cursor "LOC", the window
// holds the mouse capture). A search starts with command 1 (Enter) or 101
// (the "Locator" button) when none runs, and ends with command 2 (Esc), the
// right button's release anywhere, or Quit. The capture is the truth: the
// window procedure asks the platform layer whether the window holds it.
//
// Invariants: the program's own windows never change the report; the report
// area is written only when the window under the pointer differs from
// LastReported, which a new search forgets.
#ifndef TOOLS_VBLOCATOR_FINDER_WINDOW_H
#define TOOLS_VBLOCATOR_FINDER_WINDOW_H

#include <windows.h>

#include "platform/win16/win16.h"

namespace finder {

// Called with each text written to the report area (a test's way to count
// writes); null for none.
using ReportWritten = void (*)(const char* text);

// Registers the class "VBLocator": style 0, FinderWindowProc, 30 window extra
// bytes, the icon "LOCIC", the arrow cursor, the window colour as background.
// False when the platform refuses it.
bool RegisterFinderClass(HINSTANCE instance);

// Makes the window from the template as a modeless dialog with no owner and
// no dialog procedure; null on failure.
HWND CreateFinderWindow(HINSTANCE instance,
                        ReportWritten report_written = nullptr);

win16::LResult16 FinderWindowProc(win16::Hwnd16 window, std::uint16_t message,
                                  win16::WParam16 wparam,
                                  win16::LParam16 lparam);

}  // namespace finder

#endif  // TOOLS_VBLOCATOR_FINDER_WINDOW_H
