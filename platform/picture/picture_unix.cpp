// The Unix side of the window picture (picture_unix.h): a display connection
// of its own, asked whether a window is viewable, and libpng.
#include "platform/win16/unix_side.h"

#include "platform/picture/picture_unix.h"

#include <X11/Xlib.h>
#include <png.h>

#include <cstdio>

namespace picture::unix_side {
namespace {

Display* TheDisplay() {
  // Opened on the first call and kept for the life of the process; a failed open is kept too, as
  // null, and is not tried again.
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

}  // namespace

bool Viewable(unsigned long x_window) {
  Display* d = TheDisplay();
  if (!d || x_window == 0) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, x_window, &a)) return false;
  // A mapped window with an unmapped ancestor is IsUnviewable, so it gives false as well.
  return a.map_state == IsViewable;
}

bool WritePng(const std::string& path, int width, int height,
              const std::vector<std::uint32_t>& pixels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // A libpng error in the block jumps back here with a nonzero value, which skips the block and
  // leaves ok false.
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Rows run top down without padding, so pixels must hold width * height entries;
        // 0x00123456 becomes the bytes 12 34 56.
        std::uint32_t p = pixels[y * width + x];
        row[x * 3] = (p >> 16) & 0xFF;
        row[x * 3 + 1] = (p >> 8) & 0xFF;
        row[x * 3 + 2] = p & 0xFF;
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so that the file is closed even after a failure; its result also reports
  // buffered bytes that could not be written.
  return std::fclose(f) == 0 && ok;
}

}  // namespace picture::unix_side
