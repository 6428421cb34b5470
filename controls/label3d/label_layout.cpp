// label_layout.cpp - the bevel and caption arithmetic of LabelPaint.
#include "controls/label3d/label_layout.h"

BevelLine BevelTopLeft(int width, int height, int i) {
  return {{width - i - 1, i}, {i, i}, {i, height - i}};
}

// Starting at i + 1 leaves the pixel (i, height - i - 1) to the top left line, and the undrawn
// last point (width - i - 1, i) is where that line begins, so the two colours of a step do not
// overlap.
BevelLine BevelBottomRight(int width, int height, int i) {
  return {{i + 1, height - i - 1},
          {width - i - 1, height - i - 1},
          {width - i - 1, i}};
}

CaptionRect PlaceCaption(const LabelData& d, int tw, int th) {
  int left;
  switch (d.align_hor) {
    case 1:
      left = (d.width - tw) / 2;
      break;
    case 2:
      left = d.width - d.border_width - 2 - tw;
      break;
    default:
      left = d.border_width + 2;
      break;
  }
  int top;
  switch (d.align_vert) {
    case 1:
      top = (d.height - th) / 2 + 1;
      break;
    case 2:
      top = d.height - d.border_width - 3 - th;
      break;
    default:
      top = d.border_width + 3;
      break;
  }
  return {left, top, left + tw, top + th};
}
