// The display side of the 16-bit capture (win16_capture.cpp): an active
// pointer grab on the root window, held through a display connection of its
// own, so that every pointer event of the display comes to this program, none
// to the window under the pointer, and the grab's cursor shows everywhere.
// Included by win16_capture.cpp only; it names no Windows type.
//
// Invariants: at most one grab at a time; events are read only while it is
// held, and what is still queued when it ends is dropped.
#ifndef PLATFORM_WIN16_CAPTURE_X11_H
#define PLATFORM_WIN16_CAPTURE_X11_H

#include <cstdint>
#include <vector>

namespace win16::x11_side {

// Held buttons and keys of a pointer event.
enum State : unsigned {
  kShift = 1,
  kControl = 2,
  kLeft = 4,
  kMiddle = 8,
  kRight = 16,
};

struct PointerEvent {
  enum Kind { kMove, kPress, kRelease } kind;
  int button;  // 1 left, 2 middle, 3 right, 4 and up the wheel (press, release)
  int x, y;    // root window coordinates
  unsigned state;
};

// The display can be opened (a grab can be tried).
[[nodiscard]] bool CanGrab();
// Starts the grab; false when the display cannot be opened or another client
// holds a grab (a button held over another program, an open menu).
[[nodiscard]] bool Grab();
void Ungrab();
[[nodiscard]] bool Grabbed();

// The grab's cursor, as pixels by rows: 0 transparent, 1 black, 2 white.
// Empty pixels: no cursor of its own (the display shows the cursor of the
// window under the pointer).
void SetGrabCursor(int width, int height, int hot_x, int hot_y,
                   const std::vector<std::uint8_t>& pixels);

// The next pointer event of the grab; false when none is queued.
[[nodiscard]] bool NextEvent(PointerEvent& event);

}  // namespace win16::x11_side

#endif  // PLATFORM_WIN16_CAPTURE_X11_H
