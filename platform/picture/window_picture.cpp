// The picture of a window (window_picture.h): the Windows side; what asks the
// display and writes files is picture_unix.cpp.
#include "platform/picture/window_picture.h"

#include <utility>

#include "platform/picture/picture_unix.h"

namespace picture {
namespace {

constexpr char kXWindowProperty[] = "__wine_x11_whole_window";

BOOL CALLBACK ChildPaintPending(HWND child, LPARAM pending) {
  if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(pending) = true;
    return FALSE;
  }
  return TRUE;
}

bool PaintPending(HWND window) {
  if (GetUpdateRect(window, nullptr, FALSE)) return true;
  bool pending = false;
  EnumChildWindows(window, ChildPaintPending,
                   reinterpret_cast<LPARAM>(&pending));
  return pending;
}

bool OnScreen(HWND window) {
  if (!IsWindowVisible(window)) return false;
  HWND top = GetAncestor(window, GA_ROOT);
  auto x_window =
      reinterpret_cast<unsigned long>(GetPropA(top, kXWindowProperty));
  return unix_side::Viewable(x_window);
}

}  // namespace

bool Drawn(HWND window) { return OnScreen(window) && !PaintPending(window); }

Image ReadWindow(HWND window, bool client_only) {
  RECT r;
  if (client_only) {
    GetClientRect(window, &r);
  } else {
    GetWindowRect(window, &r);
    OffsetRect(&r, -r.left, -r.top);
  }
  int width = r.right, height = r.bottom;
  HDC source = client_only ? GetDC(window) : GetWindowDC(window);
  HDC copy = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, width, height, source, 0, 0, SRCCOPY);
  SelectObject(copy, old);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  GetDIBits(copy, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  for (auto& p : pixels) p &= 0xFFFFFF;
  DeleteObject(bitmap);
  DeleteDC(copy);
  ReleaseDC(window, source);
  return Image{width, height, std::move(pixels)};
}

bool SavePng(const Image& image, const std::string& path) {
  return unix_side::WritePng(path, image.width, image.height, image.pixels);
}

}  // namespace picture
