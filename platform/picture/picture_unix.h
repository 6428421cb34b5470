// The Unix side of the window picture (window_picture.cpp): the X display's
// view of a window and PNG files. Included by window_picture.cpp only; it
// names no Windows type, so that its source needs no Windows header.
#ifndef PLATFORM_PICTURE_PICTURE_UNIX_H
#define PLATFORM_PICTURE_PICTURE_UNIX_H

#include <cstdint>
#include <string>
#include <vector>

namespace picture::unix_side {

// False when the display cannot be opened or the window is not viewable.
[[nodiscard]] bool Viewable(unsigned long x_window);

// Writes width * height pixels 0x00RRGGBB as an 8-bit RGB PNG; false when
// the file cannot be written.
[[nodiscard]] bool WritePng(const std::string& path, int width, int height,
                            const std::vector<std::uint32_t>& pixels);

}  // namespace picture::unix_side

#endif  // PLATFORM_PICTURE_PICTURE_UNIX_H
