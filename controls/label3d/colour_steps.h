// colour_steps.h - the arithmetic of the colour dialog: colours split into
// red, green and blue and put together again, and the scroll bar's new
// position for each scroll request. Plain, no platform.
#ifndef CONTROLS_LABEL3D_COLOUR_STEPS_H
#define CONTROLS_LABEL3D_COLOUR_STEPS_H

#include <cstdint>

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// Bits 0-7, 8-15, 16-23; bits 24-31 are not looked at.
Rgb SplitColour(uint32_t colour);
// Each number cut to its low 8 bits (256 gives 0, -1 gives 255); bits 24-31
// of the result are 0.
uint32_t JoinColour(int red, int green, int blue);

// Scroll bar positions run from 0 to 255.
inline constexpr int kColourLast = 255;
inline constexpr int kColourPage = 16;

// The position after scroll request `code` at position p; thumb is the
// position a thumb request (4 released, 5 dragged) carries. Unknown codes
// leave p.
int ScrollTo(int code, int p, int thumb);

#endif  // CONTROLS_LABEL3D_COLOUR_STEPS_H
