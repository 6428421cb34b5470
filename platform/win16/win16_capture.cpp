// The 16-bit capture and cursor (win16.h): a grab of the display's pointer
// (capture_x11.h) whose events become the capture window's mouse messages.
//
// State: one capture per program, held by `window` from SetCapture16 until
// End (ReleaseCapture16, or the window's destruction, which a thread timer
// notices); while it is held the timer reads the display's events. The grab
// may start later than the capture (another client holding the pointer),
// never earlier, and ends with it. The platform's own capture is left to the
// platform: its controls take it for a moment (a button pressed with Space)
// and let it go again, which must not end the 16-bit capture. Without a
// display to grab, the capture is the platform's.
#include "platform/win16/capture_x11.h"
#include "platform/win16/win16.h"

namespace win16 {
namespace {

namespace xs = x11_side;

constexpr UINT kTickMs = 10;

struct CaptureState {
  HWND window = nullptr;
  UINT_PTR timer = 0;
  HCURSOR cursor = nullptr;  // the last cursor set, for a grab that starts late
};

CaptureState capture;

// The cursor as the grab shows it: drawn on black and on white, a pixel that
// keeps both grounds is transparent, one that turns both over is shown black,
// any other is black or white by its brightness.
void GiveGrabCursor(HCURSOR cursor) {
  ICONINFO info{};
  if (!cursor || !GetIconInfo(cursor, &info)) {
    xs::SetGrabCursor(0, 0, 0, 0, {});
    return;
  }
  BITMAP mask{};
  GetObjectA(info.hbmMask, sizeof mask, &mask);
  int width = mask.bmWidth;
  int height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);

  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  std::uint32_t* grounds[2] = {};
  HBITMAP bitmaps[2] = {};
  for (int g = 0; g < 2; ++g) {
    void* bits = nullptr;
    bitmaps[g] = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    grounds[g] = static_cast<std::uint32_t*>(bits);
    if (!bits) continue;
    HGDIOBJ old = SelectObject(dc, bitmaps[g]);
    RECT all{0, 0, width, height};
    FillRect(
        dc, &all,
        static_cast<HBRUSH>(GetStockObject(g ? WHITE_BRUSH : BLACK_BRUSH)));
    DrawIconEx(dc, 0, 0, cursor, width, height, 0, nullptr, DI_NORMAL);
    SelectObject(dc, old);
  }
  std::vector<std::uint8_t> pixels;
  if (grounds[0] && grounds[1]) {
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      std::uint32_t on_black = grounds[0][i] & 0xFFFFFF,
                    on_white = grounds[1][i] & 0xFFFFFF;
      if (on_black == 0 && on_white == 0xFFFFFF) {
        pixels[i] = 0;
      } else if (on_black == 0xFFFFFF && on_white == 0) {
        pixels[i] = 1;
      } else {
        unsigned sum = (on_black >> 16 & 0xFF) + (on_black >> 8 & 0xFF) +
                       (on_black & 0xFF);
        pixels[i] = sum >= 3 * 128 ? 2 : 1;
      }
    }
  }
  for (HBITMAP b : bitmaps)
    if (b) DeleteObject(b);
  DeleteDC(dc);
  xs::SetGrabCursor(width, height, static_cast<int>(info.xHotspot),
                    static_cast<int>(info.yHotspot), pixels);
}

void End() {
  if (capture.timer) KillTimer(nullptr, capture.timer);
  capture.timer = 0;
  xs::Ungrab();
  capture.window = nullptr;
}

WPARAM KeysOf(unsigned state) {
  WPARAM keys = 0;
  if (state & xs::kShift) keys |= MK_SHIFT;
  if (state & xs::kControl) keys |= MK_CONTROL;
  if (state & xs::kLeft) keys |= MK_LBUTTON;
  if (state & xs::kMiddle) keys |= MK_MBUTTON;
  if (state & xs::kRight) keys |= MK_RBUTTON;
  return keys;
}

// The window's message for a display event; 0 for one that has none.
UINT MessageOf(const xs::PointerEvent& e, WPARAM& keys) {
  static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN,
                                   WM_RBUTTONDOWN};
  static constexpr unsigned kBit[] = {xs::kLeft, xs::kMiddle, xs::kRight};
  unsigned state = e.state;
  UINT m = WM_MOUSEMOVE;
  if (e.kind != xs::PointerEvent::kMove) {
    if (e.button < 1 || e.button > 3) return 0;
    int b = e.button - 1;
    // The display gives the buttons held before the change.
    state =
        e.kind == xs::PointerEvent::kPress ? state | kBit[b] : state & ~kBit[b];
    m = kDown[b] + (e.kind == xs::PointerEvent::kRelease ? 1 : 0);
  }
  keys = KeysOf(state);
  return m;
}

std::int16_t Clamp16(LONG v) {
  return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  HWND window = capture.window;
  if (!window || !IsWindow(window)) {
    End();
    return;
  }
  if (!xs::Grabbed() && xs::Grab()) GiveGrabCursor(capture.cursor);
  // Root window coordinates are the virtual screen's, from its top left.
  int left = GetSystemMetrics(SM_XVIRTUALSCREEN),
      top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  xs::PointerEvent e;
  while (xs::NextEvent(e)) {
    WPARAM keys = 0;
    UINT m = MessageOf(e, keys);
    if (m == 0) continue;
    POINT p{e.x + left, e.y + top};
    ScreenToClient(window, &p);
    PostMessageA(window, m, keys,
                 MAKELPARAM(static_cast<std::uint16_t>(Clamp16(p.x)),
                            static_cast<std::uint16_t>(Clamp16(p.y))));
  }
}

}  // namespace

Hwnd16 SetCapture16(Hwnd16 window) {
  Hwnd16 before = GetCapture16();
  HWND native = ToNative(window);
  if (capture.window && capture.window != native) End();
  if (!native || !IsWindow(native)) return before;
  if (!xs::CanGrab()) {
    SetCapture(native);
    return before;
  }
  capture.window = native;
  if (!capture.timer) capture.timer = SetTimer(nullptr, 0, kTickMs, Tick);
  capture.cursor = GetCursor();
  if (xs::Grab()) GiveGrabCursor(capture.cursor);
  return before;
}

void ReleaseCapture16() {
  if (capture.window) {
    End();
  } else {
    ReleaseCapture();
  }
}

Hwnd16 GetCapture16() {
  if (capture.window && !IsWindow(capture.window)) End();
  return To16(capture.window ? capture.window : GetCapture());
}

HCURSOR SetCursor16(HCURSOR cursor) {
  HCURSOR before = SetCursor(cursor);
  if (capture.window) {
    capture.cursor = cursor;
    if (xs::Grabbed()) GiveGrabCursor(cursor);
  }
  return before;
}

}  // namespace win16
