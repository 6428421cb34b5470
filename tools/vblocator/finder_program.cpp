// Start-up, the message loop and the copy key (finder_program.h).
#include "tools/vblocator/finder_program.h"

#include <cstring>
#include <string>

#include "tools/vblocator/finder_report.h"
#include "tools/vblocator/finder_resources.h"

namespace finder {
namespace {

// The loop asks this of each message before the dialog manager sees it. The focus normally sits on
// a button, so the key message names a child of the window, not the window itself; both are
// accepted.
bool IsCopyKey(const MSG& m, HWND window) {
  return m.message == WM_KEYDOWN && m.wParam == 'C' &&
         (GetKeyState(VK_CONTROL) & 0x8000) &&
         (m.hwnd == window || IsChild(window, m.hwnd));
}

}  // namespace

bool CopyReport(HWND window) {
  char area[kReportSize];
  GetDlgItemTextA(window, ID_REPORT, area, sizeof area);
  if (!HoldsReport(area)) return false;
  std::string text = ClipboardText(area);
  // The clipboard takes only movable global memory, and CF_TEXT ends at a zero, hence the extra
  // byte.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!memory) return false;
  std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
  GlobalUnlock(memory);
  // The platform's clipboard keeper opens the clipboard for a moment after
  // each change: a refusal is tried again a few times.
  constexpr int kTries = 10, kPauseMs = 20;
  bool opened = false;
  for (int i = 0; i < kTries && !(opened = OpenClipboard(window)); ++i)
    Sleep(kPauseMs);
  if (!opened) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  bool given = SetClipboardData(CF_TEXT, memory) != nullptr;
  CloseClipboard();
  // Once SetClipboardData succeeds the platform owns the memory, so it is freed here only after a
  // refusal.
  if (!given) GlobalFree(memory);
  return given;
}

int RunFinder(HINSTANCE instance, HINSTANCE previous, int show,
              const StartSeams& seams) {
  if (!previous) {
    if (seams.before_register) seams.before_register(instance);
    if (!RegisterFinderClass(instance)) return 1;
  }
  if (seams.before_create) seams.before_create(instance);
  HWND window = CreateFinderWindow(instance, seams.report_written);
  if (!window) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG m;
  for (;;) {
    // GetMessageA has three results despite its type: 0 for the quit message, -1 for an error,
    // otherwise a message to handle. Testing it as a plain truth value would take the error for a
    // message.
    BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(m.wParam);
    if (got < 0) return 1;
    if (IsCopyKey(m, window)) {
      if (!CopyReport(window)) MessageBeep(MB_OK);
      continue;
    }
    if (win16::IsDialogMessage16(window, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace finder
