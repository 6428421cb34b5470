// colour_steps.cpp - colour parts and scroll positions of the colour dialog.
#include "controls/label3d/colour_steps.h"

Rgb SplitColour(uint32_t colour) {
  return {static_cast<int>(colour & 0xFF),
          static_cast<int>((colour >> 8) & 0xFF),
          static_cast<int>((colour >> 16) & 0xFF)};
}

uint32_t JoinColour(int red, int green, int blue) {
  return (static_cast<uint32_t>(red) & 0xFF) |
         (static_cast<uint32_t>(green) & 0xFF) << 8 |
         (static_cast<uint32_t>(blue) & 0xFF) << 16;
}

int ScrollTo(int code, int p, int thumb) {
  switch (code) {
    case 0:  // one step left
      return p > 0 ? p - 1 : p;
    case 1:  // one step right
      return p < kColourLast ? p + 1 : p;
    case 2:  // one page left
      return p >= kColourPage ? p - kColourPage : 0;
    case 3:  // one page right
      return p <= kColourLast - kColourPage ? p + kColourPage : kColourLast;
    case 4:  // thumb released
    case 5:  // thumb dragged
      return thumb;
    case 6:  // to the left end
      return 0;
    case 7:  // to the right end
      return kColourLast;
    default:
      return p;
  }
}
