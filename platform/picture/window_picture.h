// The picture of a window: whether the display shows it whole, its pixels
// read back exactly, and a PNG file of them. The host's shot command and the
// GUI test tools take their pictures through it.
//
// Invariants: pixels are 0x00RRGGBB, rows from the top, width * height of
// them; a picture is read from the platform's own drawing of the window, so
// another window over it does not change it.
#ifndef PLATFORM_PICTURE_WINDOW_PICTURE_H
#define PLATFORM_PICTURE_WINDOW_PICTURE_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// Pixels as 0x00RRGGBB, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[y * width + x]; }
  bool operator==(const Image&) const = default;
};
constexpr std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
}

// Whether the window (of any program) is mapped and viewable on the display
// and neither it nor a visible child has painting left to do. Painting is
// done while the thread that owns the window takes its messages: pump them
// until this holds.
[[nodiscard]] bool Drawn(HWND window);

// The window's client area (or the whole window) as the platform draws it,
// read back exactly (GetDIBits of a copy of its drawing context).
[[nodiscard]] Image ReadWindow(HWND window, bool client_only = true);

// Writes a PNG; false when the file cannot be written (a test saving what it
// saw for a person to look at may go on without it).
bool SavePng(const Image& image, const std::string& path);

}  // namespace picture

#endif  // PLATFORM_PICTURE_WINDOW_PICTURE_H
