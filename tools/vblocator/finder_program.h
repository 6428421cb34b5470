// The finder as a program: start-up, the message loop and the copy key.
//
// Start-up: the class is registered when no earlier instance of the program
// runs (on this platform the previous instance is always none, each program
// having classes of its own, so every copy registers it for itself and
// disturbs no other copy); the window is made from the template, shown as
// asked and updated. Exit code 1 when registration or creation fails, else
// the quit message's code.
//
// The loop: Ctrl+C in the window copies the report area's last report to
// the clipboard (as text, lines ended by CR LF); otherwise the dialog
// manager takes its keys (Tab, Shift+Tab, Enter: command 1, Esc: command 2),
// and the rest is translated and dispatched.
#ifndef TOOLS_VBLOCATOR_FINDER_PROGRAM_H
#define TOOLS_VBLOCATOR_FINDER_PROGRAM_H

#include <windows.h>

#include "tools/vblocator/finder_window.h"

namespace finder {

// Where tests reach into start-up: each hook runs just before its step, and
// report_written sees every write of the report area. All null in the
// program itself.
struct StartSeams {
  void (*before_register)(HINSTANCE instance) = nullptr;
  void (*before_create)(HINSTANCE instance) = nullptr;
  ReportWritten report_written = nullptr;
};

int RunFinder(HINSTANCE instance, HINSTANCE previous, int show,
              const StartSeams& seams = {});

// Copies the report area's text to the clipboard; false when it holds no
// report or the clipboard refuses.
bool CopyReport(HWND window);

}  // namespace finder

#endif  // TOOLS_VBLOCATOR_FINDER_PROGRAM_H
