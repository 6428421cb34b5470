// label_layout.h - where LabelPaint draws: the bevel's lines and the
// caption's rectangle, from the label's fields and the caption's measured
// size. Plain arithmetic, no platform; LabelPaint draws what these give.
//
// Coordinates are pixels from the window's top left corner. A line runs
// from its first point through the second to the third, the last point not
// drawn (as the platform's line calls do).
#ifndef CONTROLS_LABEL3D_LABEL_LAYOUT_H
#define CONTROLS_LABEL3D_LABEL_LAYOUT_H

#include "controls/label3d/label_data.h"

struct LayoutPoint {
  int x;
  int y;
  bool operator==(const LayoutPoint&) const = default;
};

// The two-segment line of bevel step i (1 to BorderWidth).
struct BevelLine {
  LayoutPoint from, corner, to;
  bool operator==(const BevelLine&) const = default;
};
// Top and left edge: (Width - i - 1, i) to (i, i), on to (i, Height - i).
BevelLine BevelTopLeft(int width, int height, int i);
// Bottom and right edge: (i + 1, Height - i - 1) to (Width - i - 1,
// Height - i - 1), on to (Width - i - 1, i).
BevelLine BevelBottomRight(int width, int height, int i);

struct CaptionRect {
  int left, top, right, bottom;
  bool operator==(const CaptionRect&) const = default;
};
// The rectangle the caption is centred in, for a caption tw pixels wide in
// a font th pixels high (ascent plus descent), placed by AlignHor and
// AlignVert. Centring divides signed, rounding toward zero, so a caption
// wider than the label gets a negative left edge. An alignment outside 0
// to 2 places as 0 does.
CaptionRect PlaceCaption(const LabelData& d, int tw, int th);

#endif  // CONTROLS_LABEL3D_LABEL_LAYOUT_H
