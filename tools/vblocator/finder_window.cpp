// FinderWindowProc and what it calls (finder_window.h): the commands, the
// report step, the system menu's adjustment and the About box.
#include "tools/vblocator/finder_window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/vblocator/finder_report.h"
#include "tools/vblocator/finder_resources.h"

namespace finder {
namespace {

using namespace win16;

constexpr char kSearchOff[] = "Search is Off";
constexpr char kSearchOn[] = "ESC/right mouse button Stops";
constexpr char kBlankReport[] = "  ";
constexpr char kAboutItem[] = "About VB&Locator...";
constexpr char kAboutCaption[] = "About VBLocator";
constexpr char kAboutText[] =
    "VBLocator v1.0\nShows the identifier, handle, class and caption of the "
    "window under the "
    "pointer.";
// Room for any class name or window text the platform holds: the report cuts
// them, not the platform.
constexpr int kNameRoom = 1024;

struct FinderState {
  HWND last_reported = nullptr;       // LastReported
  bool system_menu_adjusted = false;  // SystemMenuAdjusted
  HINSTANCE instance = nullptr;
  ReportWritten report_written = nullptr;
};

FinderState state;

bool Searching(Hwnd16 window) { return GetCapture16() == window; }

void SetStatus(HWND window, const char* text) {
  SetDlgItemTextA(window, ID_STATUS, text);
}

void SetReport(HWND window, const char* text) {
  SetDlgItemTextA(window, ID_REPORT, text);
  if (state.report_written) state.report_written(text);
}

HCURSOR Arrow() {
  return LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
}

void StartSearch(Hwnd16 window) {
  if (Searching(window)) return;
  HWND w = ToNative(window);
  state.last_reported = nullptr;
  SetCapture16(window);
  SetCursor16(LoadCursorA(state.instance, FINDER_CURSOR));
  SetReport(w, kBlankReport);
  SetStatus(w, kSearchOn);
}

void EndSearch(Hwnd16 window) {
  ReleaseCapture16();
  SetCursor16(Arrow());
  SetStatus(ToNative(window), kSearchOff);
}

bool OwnWindow(HWND w) {
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  return process == GetCurrentProcessId();
}

// A window has a parent when it is a child window: an owned top-level window
// (which the platform's parent query also answers with its owner) has no
// control identifier, only a menu in that place.
bool HasParent(HWND w) {
  HWND parent = GetAncestor(w, GA_PARENT);
  return parent && parent != GetDesktopWindow();
}

// The window's text as the window itself gives it (an edit field's content,
// not only the text it was made with), asked of any program with a time
// limit; a program that does not answer in time gives the text the platform
// keeps for the window.
std::string WindowText(HWND w) {
  constexpr UINT kAnswerMs = 250;
  std::string text(kNameRoom, '\0');
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXT, kNameRoom,
                           reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerMs, &length)) {
    length = static_cast<DWORD_PTR>(GetWindowTextA(w, text.data(), kNameRoom));
  }
  text.resize(std::min<std::size_t>(length, std::strlen(text.c_str())));
  return text;
}

// The report step of one mouse move: true when the report area was written.
bool ReportStep(Hwnd16 window, LParam16 lparam) {
  HWND self = ToNative(window);
  POINT p{static_cast<std::int16_t>(LowWord(lparam)),
          static_cast<std::int16_t>(HighWord(lparam))};
  ClientToScreen(self, &p);
  HWND w = WindowFromPoint(p);
  if (!w || OwnWindow(w)) return false;
  POINT q = p;
  ScreenToClient(w, &q);
  if (HWND c = ChildWindowFromPoint(w, q)) w = c;
  if (w == state.last_reported) return false;
  auto id = static_cast<std::int16_t>(HasParent(w) ? GetDlgCtrlID(w) : 0);
  std::string class_name(kNameRoom, '\0');
  class_name.resize(
      static_cast<std::size_t>(GetClassNameA(w, class_name.data(), kNameRoom)));
  std::string report =
      FormatReport(id, Bits(To16(w)), class_name, WindowText(w));
  SetReport(self, report.c_str());
  state.last_reported = w;
  return true;
}

void AdjustSystemMenu(HWND w) {
  HMENU menu = GetSystemMenu(w, FALSE);
  DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
  // The size command by its number: its position differs between platforms.
  DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, ID_ABOUT, kAboutItem);
  DrawMenuBar(w);
  SetFocus(GetDlgItem(w, ID_LOCATOR));
}

LResult16 Command(Hwnd16 window, std::uint16_t message, WParam16 wparam,
                  LParam16 lparam) {
  switch (wparam) {
    case IDOK:
    case ID_LOCATOR:
      StartSearch(window);
      break;
    case IDCANCEL:
      if (Searching(window)) {
        EndSearch(window);
        return 0;
      }
      break;
    case ID_QUIT:
      if (Searching(window)) ReleaseCapture16();
      // Destroying the window sends it the destroy message, which posts the
      // quit message with code 0.
      DestroyWindow(ToNative(window));
      break;
    default:
      break;
  }
  return DefWindowProc16(window, message, wparam, lparam);
}

}  // namespace

LResult16 FinderWindowProc(Hwnd16 window, std::uint16_t message,
                           WParam16 wparam, LParam16 lparam) {
  switch (message) {
    case WM_RBUTTONUP:
      if (!Searching(window)) return 0;
      EndSearch(window);
      break;
    case WM_MOUSEMOVE:
      if (!Searching(window)) return 0;
      if (!ReportStep(window, lparam)) return 0;
      break;
    case WM_SYSCOMMAND:
      if (wparam == ID_ABOUT)
        MessageBoxA(ToNative(window), kAboutText, kAboutCaption,
                    MB_OK | MB_ICONINFORMATION);
      break;
    case msg::kCommand:
      return Command(window, message, wparam, lparam);
    case WM_PAINT:
      if (!state.system_menu_adjusted) {
        AdjustSystemMenu(ToNative(window));
        state.system_menu_adjusted = true;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProc16(window, message, wparam, lparam);
}

bool RegisterFinderClass(HINSTANCE instance) {
  WndClass16 wc;
  wc.style = 0;
  wc.proc = FinderWindowProc;
  wc.class_extra = 0;
  wc.window_extra = DLGWINDOWEXTRA;
  wc.instance = instance;
  wc.icon = LoadIconA(instance, FINDER_ICON);
  wc.cursor = Arrow();
  wc.background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.menu = nullptr;
  wc.name = FINDER_CLASS;
  return RegisterClass16(wc) != 0;
}

HWND CreateFinderWindow(HINSTANCE instance, ReportWritten report_written) {
  state = FinderState{};
  state.instance = instance;
  state.report_written = report_written;
  return CreateDialogParamA(instance, FINDER_TEMPLATE, nullptr, nullptr, 0);
}

}  // namespace finder
