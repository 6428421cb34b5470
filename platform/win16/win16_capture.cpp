// Mouse capture as the 16-bit system has it (win16.h): the platform's
// capture for the holder's own program, and a low-level mouse hook for the
// rest of the screen. Over another program's window the hook hands the
// holder each move (unless a button pressed in the holder's program is held:
// the platform's capture then delivers the moves itself), and takes presses
// and releases away from that program to give them to the holder.
//
// State: the holder and the hook exist together; the buttons pressed inside
// the holder's program are counted so that no move is delivered twice.
#include "platform/win16/win16.h"

namespace win16 {
namespace {

HWND holder = nullptr;
HHOOK hook = nullptr;
unsigned buttons_inside = 0;  // bits of the buttons pressed over own windows

unsigned ButtonBit(WPARAM m) {
  switch (m) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: return 1;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: return 2;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: return 4;
    default: return 0;
  }
}

bool IsPress(WPARAM m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
}

WPARAM KeyFlags() {
  WPARAM keys = 0;
  if (GetAsyncKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetAsyncKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetAsyncKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (GetAsyncKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetAsyncKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  return keys;
}

bool OverOwnWindow(POINT p) {
  DWORD process = 0;
  HWND under = WindowFromPoint(p);
  if (under) GetWindowThreadProcessId(under, &process);
  return process == GetCurrentProcessId();
}

LRESULT CALLBACK MouseHook(int code, WPARAM m, LPARAM l) {
  if (code != HC_ACTION || !holder || !IsWindow(holder)) return CallNextHookEx(hook, code, m, l);
  const auto& event = *reinterpret_cast<const MSLLHOOKSTRUCT*>(l);
  unsigned bit = ButtonBit(m);
  if (OverOwnWindow(event.pt)) {
    if (bit) buttons_inside = IsPress(m) ? buttons_inside | bit : buttons_inside & ~bit;
    return CallNextHookEx(hook, code, m, l);
  }
  if (m == WM_MOUSEMOVE && buttons_inside) return CallNextHookEx(hook, code, m, l);
  if (m == WM_MOUSEMOVE || bit) {
    if (bit && !IsPress(m) && (buttons_inside & bit)) {
      buttons_inside &= ~bit;  // the platform's capture delivers this release
      return CallNextHookEx(hook, code, m, l);
    }
    POINT p = event.pt;
    ScreenToClient(holder, &p);
    PostMessageA(holder, static_cast<UINT>(m), KeyFlags(),
                 MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    if (bit) return 1;
  }
  return CallNextHookEx(hook, code, m, l);
}

}  // namespace

Hwnd16 SetCapture16(Hwnd16 window) {
  Hwnd16 former = GetCapture16();
  HWND w = ToNative(window);
  if (!w) return former;
  holder = w;
  buttons_inside = 0;
  SetCapture(w);
  if (!hook) hook = SetWindowsHookExA(WH_MOUSE_LL, MouseHook, GetModuleHandleA(nullptr), 0);
  return former;
}

void ReleaseCapture16() {
  if (hook) UnhookWindowsHookEx(hook);
  hook = nullptr;
  holder = nullptr;
  ReleaseCapture();
}

Hwnd16 GetCapture16() { return holder && IsWindow(holder) ? To16(holder) : Hwnd16{}; }

}  // namespace win16
