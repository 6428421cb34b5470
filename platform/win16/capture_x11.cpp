// The display side of the 16-bit capture (capture_x11.h).
#include "platform/win16/unix_side.h"

#include "platform/win16/capture_x11.h"

#include <X11/Xlib.h>

namespace win16::x11_side {
namespace {

// Used both to start the grab and to change its cursor, because XChangeActivePointerGrab sets the
// event mask anew as well.
constexpr unsigned kGrabMask =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

struct GrabState {
  Display* display = nullptr;
  // Records the attempt, not its success: a display that could not be opened is not tried again.
  bool opened = false;
  bool grabbed = false;
  // Kept while no grab is held, so that the next Grab starts with it.
  Cursor cursor = None;
};

GrabState& The() {
  static GrabState state;
  return state;
}

Display* TheDisplay() {
  GrabState& s = The();
  if (!s.opened) {
    s.opened = true;
    s.display = XOpenDisplay(nullptr);
  }
  return s.display;
}

// X reports the state as it was just before the event: a press of button 1 arrives without kLeft,
// its release with it.
unsigned StateOf(unsigned x_state) {
  unsigned s = 0;
  if (x_state & ShiftMask) s |= kShift;
  if (x_state & ControlMask) s |= kControl;
  if (x_state & Button1Mask) s |= kLeft;
  if (x_state & Button2Mask) s |= kMiddle;
  if (x_state & Button3Mask) s |= kRight;
  return s;
}

// X bitmaps are rows of bytes, least significant bit first.
Pixmap Bitmap(Display* d, int width, int height,
              const std::vector<std::uint8_t>& pixels,
              bool (*set)(std::uint8_t)) {
  // Rows are padded to whole bytes: a width of 17 takes 3. Pixel x = 10 is bit 2 of byte 1 of its
  // row.
  int stride = (width + 7) / 8;
  std::vector<char> bits(static_cast<std::size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (set(pixels[y * width + x]))
        bits[y * stride + x / 8] |= static_cast<char>(1 << (x % 8));
  return XCreateBitmapFromData(d, DefaultRootWindow(d), bits.data(), width,
                               height);
}

// XSync waits until the server has handled the requests sent so far, so events they caused are
// already queued when the loop discards them.
void Drain(Display* d) {
  XSync(d, False);
  XEvent e;
  while (XPending(d)) XNextEvent(d, &e);
}

}  // namespace

bool CanGrab() { return TheDisplay() != nullptr; }

bool Grab() {
  GrabState& s = The();
  Display* d = TheDisplay();
  if (!d) return false;
  if (s.grabbed) return true;
  Drain(d);
  // With owner_events False the events are reported relative to the root window, and the
  // asynchronous modes keep pointer and keyboard events flowing during the grab.
  int rc =
      XGrabPointer(d, DefaultRootWindow(d), False, kGrabMask, GrabModeAsync,
                   GrabModeAsync, None, s.cursor, CurrentTime);
  s.grabbed = rc == GrabSuccess;
  return s.grabbed;
}

void Ungrab() {
  GrabState& s = The();
  if (!s.grabbed) return;
  XUngrabPointer(s.display, CurrentTime);
  // Motion may have been queued up to the moment of the release; dropped here, it cannot show up
  // in a later grab.
  Drain(s.display);
  s.grabbed = false;
}

bool Grabbed() { return The().grabbed; }

void SetGrabCursor(int width, int height, int hot_x, int hot_y,
                   const std::vector<std::uint8_t>& pixels) {
  GrabState& s = The();
  Display* d = TheDisplay();
  if (!d) return;
  Cursor made = None;
  if (!pixels.empty()) {
    // A cursor takes the foreground colour where source and mask are both set, and the background
    // where the mask alone is. Pixel 2 thus becomes white, 1 black, and 0 stays transparent.
    Pixmap source =
        Bitmap(d, width, height, pixels, [](std::uint8_t p) { return p == 2; });
    Pixmap mask =
        Bitmap(d, width, height, pixels, [](std::uint8_t p) { return p != 0; });
    XColor white{}, black{};
    white.red = white.green = white.blue = 0xFFFF;
    white.flags = black.flags = DoRed | DoGreen | DoBlue;
    made = XCreatePixmapCursor(d, source, mask, &white, &black, hot_x, hot_y);
    XFreePixmap(d, source);
    XFreePixmap(d, mask);
  }
  // A running grab is moved to the new cursor before the old one is freed. An empty picture leaves
  // `made` as None, which takes the grab's cursor away.
  if (s.grabbed) XChangeActivePointerGrab(d, kGrabMask, made, CurrentTime);
  if (s.cursor != None) XFreeCursor(d, s.cursor);
  s.cursor = made;
  // Nothing here waits for a reply, so without the flush the change could sit in the output
  // buffer.
  XFlush(d);
}

bool NextEvent(PointerEvent& event) {
  GrabState& s = The();
  if (!s.grabbed) return false;
  // XPending does not block, so an empty queue ends the loop. Events of other types are skipped
  // and the search goes on.
  while (XPending(s.display)) {
    XEvent e;
    XNextEvent(s.display, &e);
    switch (e.type) {
      case MotionNotify:
        event = {PointerEvent::kMove, 0, e.xmotion.x_root, e.xmotion.y_root,
                 StateOf(e.xmotion.state)};
        return true;
      case ButtonPress:
      case ButtonRelease:
        event = {e.type == ButtonPress ? PointerEvent::kPress
                                       : PointerEvent::kRelease,
                 static_cast<int>(e.xbutton.button), e.xbutton.x_root,
                 e.xbutton.y_root, StateOf(e.xbutton.state)};
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace win16::x11_side
