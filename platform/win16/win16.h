// The 16-bit windowing layer: the form in which the controls and the finder
// see windows, messages and drawing handles, carried over the platform (Wine,
// 64-bit, native Win32 form) and back.
//
// What is 16-bit here, and how it travels:
// - A procedure has the 16-bit signature: window (16 bits), message (16),
//   first parameter (16), second parameter (32), 32-bit result. The second
//   parameter is pointer-sized (LParam16): an address travels whole (this is a
//   64-bit process), every other value is 32 bits, read through its low 32
//   bits with LowWord and HighWord.
// - Window handles: the platform accepts a window's low 16 bits as the window,
//   in this program and across programs, so an Hwnd16 is those bits; it goes
//   back as the window's full handle (the one platform code compares with),
//   which the layer finds from the bits. Drawing-context, font and brush
//   handles: the platform accepts their low 16 bits in some calls only (a
//   drawing context not at all, a deletion not), so the layer keeps a table
//   from the low 16 bits to the platform's handle; every handle given out as 16
//   bits is entered in it.
// - Messages whose packing differs are converted both ways (below); every
//   other message keeps its number and second parameter, and its first
//   parameter is cut to 16 bits. A message that a 16-bit procedure passes on
//   unchanged to default processing (CallNative16 with the very parameters it
//   was given) reaches the platform exactly as the platform sent it, and an
//   answer handed back unchanged returns whole: nothing is lost in the cut.
//
// Converted messages (16-bit form / platform form):
//   0x0111 command       id; window | code << 16   /  id | code << 16; window
//   0x0114, 0x0115 scroll code; position | window << 16  /  code | position <<
//   16;
//                        scroll bar window
//   0x0019 control colour  drawing context; window | kind << 16  /  message
//                        0x0132 + kind, drawing context; window; answer a brush
//   0x002B draw item     id; address of a DrawItem16  /  id; DRAWITEMSTRUCT
//   0x0030 set font, 0x0031 get font: the font (first parameter, answer)
//   0x0110 dialog init   the window given the focus (first parameter)
//   0x0401 to 0x041B list box requests, sent to a list box / 0x0180 to 0x019A:
//                        positions are signed 16 bits (0xFFFF is -1); the
//                        selected-items buffer holds 16-bit positions; item
//                        data and answers are 32 bits.
//
// One layer a process: it is the library win16.dll (built beside the
// programs), so a program and every library it loads (the host and its
// control libraries) share its handle tables, its caches and the capture: a
// 16-bit handle made in one of them means the same object in all.
//
// Caveats:
// - The layer serves one thread, as every deliverable has one: its handle
//   tables and the message in delivery are the process's. Window handles of
//   the first thread that resolves one of its own windows are resolved
//   without asking the platform (a hook of that thread keeps them true);
//   those of other threads and programs are checked at each use.
// - Only messages sent to a list box are taken as list box requests: 0x0401
//   and up are the program's own messages in other windows (0x0400 and up).
// - The handle table belongs to the process: a 16-bit drawing handle means
//   nothing in another program. Window handles do.
// - Records other than the draw-item record (creation record, window
//   position, minimum and maximum sizes) reach 16-bit procedures in the
//   platform's form; the code of the Parts does not read them.
#ifndef PLATFORM_WIN16_WIN16_H
#define PLATFORM_WIN16_WIN16_H

#include <windows.h>

#include <cstdint>

namespace win16 {

// --- Packing -------------------------------------------------------------

using WParam16 = std::uint16_t;
using LParam16 = std::intptr_t;
using LResult16 = std::int32_t;

[[nodiscard]] constexpr std::uint16_t LowWord(LParam16 v) {
  return static_cast<std::uint16_t>(v & 0xFFFF);
}
[[nodiscard]] constexpr std::uint16_t HighWord(LParam16 v) {
  return static_cast<std::uint16_t>((v >> 16) & 0xFFFF);
}
[[nodiscard]] constexpr LParam16 MakeLong(std::uint16_t low,
                                          std::uint16_t high) {
  return static_cast<LParam16>(static_cast<std::uint32_t>(low) |
                               (static_cast<std::uint32_t>(high) << 16));
}

// --- Handles -------------------------------------------------------------

enum class Hwnd16 : std::uint16_t {};
enum class Hdc16 : std::uint16_t {};
enum class Hfont16 : std::uint16_t {};
enum class Hbrush16 : std::uint16_t {};

[[nodiscard]] constexpr std::uint16_t Bits(Hwnd16 h) {
  return static_cast<std::uint16_t>(h);
}
[[nodiscard]] constexpr std::uint16_t Bits(Hdc16 h) {
  return static_cast<std::uint16_t>(h);
}
[[nodiscard]] constexpr std::uint16_t Bits(Hfont16 h) {
  return static_cast<std::uint16_t>(h);
}
[[nodiscard]] constexpr std::uint16_t Bits(Hbrush16 h) {
  return static_cast<std::uint16_t>(h);
}

// 16-bit form of a platform handle (0 stays 0); drawing handles are entered
// in the table.
[[nodiscard]] Hwnd16 To16(HWND h);
[[nodiscard]] Hdc16 To16(HDC h);
[[nodiscard]] Hfont16 To16(HFONT h);
[[nodiscard]] Hbrush16 To16(HBRUSH h);

// The platform handle of a 16-bit one: the last platform handle given out
// with those bits; a drawing handle never given out is widened as it is.
[[nodiscard]] HWND ToNative(Hwnd16 h);
[[nodiscard]] HDC ToNative(Hdc16 h);
[[nodiscard]] HFONT ToNative(Hfont16 h);
[[nodiscard]] HBRUSH ToNative(Hbrush16 h);

// --- Messages and records --------------------------------------------------

namespace msg {
constexpr std::uint16_t kCtlColor = 0x0019;
constexpr std::uint16_t kDrawItem = 0x002B;
constexpr std::uint16_t kSetFont = 0x0030;
constexpr std::uint16_t kGetFont = 0x0031;
constexpr std::uint16_t kInitDialog = 0x0110;
constexpr std::uint16_t kCommand = 0x0111;
constexpr std::uint16_t kHScroll = 0x0114;
constexpr std::uint16_t kVScroll = 0x0115;
constexpr std::uint16_t kUser = 0x0400;
constexpr std::uint16_t kListBoxFirst = 0x0401;  // add item
constexpr std::uint16_t kListBoxLast = 0x041B;   // set item data
}  // namespace msg

#pragma pack(push, 1)
struct Rect16 {
  std::int16_t left, top, right, bottom;
};
// The draw-item record as a 16-bit procedure receives it.
struct DrawItem16 {
  std::uint16_t ctl_type;
  std::uint16_t ctl_id;
  std::uint16_t item_id;
  std::uint16_t item_action;
  std::uint16_t item_state;
  Hwnd16 item;
  Hdc16 dc;
  Rect16 rect;
  std::uint32_t item_data;
};
#pragma pack(pop)
static_assert(sizeof(DrawItem16) == 26);
static_assert(offsetof(DrawItem16, item) == 10);
static_assert(offsetof(DrawItem16, dc) == 12);
static_assert(offsetof(DrawItem16, rect) == 14);
static_assert(offsetof(DrawItem16, item_data) == 22);

// --- Procedures ----------------------------------------------------------

using WndProc16 = LResult16 (*)(Hwnd16 window, std::uint16_t message,
                                WParam16 wparam, LParam16 lparam);
using DlgProc16 = std::int16_t (*)(Hwnd16 dialog, std::uint16_t message,
                                   WParam16 wparam, LParam16 lparam);

// Receives one message in the 16-bit form for Deliver16.
struct Receiver16 {
  LResult16 (*call)(void* context, Hwnd16 window, std::uint16_t message,
                    WParam16 wparam, LParam16 lparam);
  void* context;
};

// Hands a platform message to 16-bit code: converts it, calls the receiver,
// converts the answer back. For the platform procedures of 16-bit windows.
[[nodiscard]] LRESULT Deliver16(Receiver16 receiver, HWND window, UINT message,
                                WPARAM wparam, LPARAM lparam);
[[nodiscard]] LRESULT Deliver16(WndProc16 proc, HWND window, UINT message,
                                WPARAM wparam, LPARAM lparam);

// Hands a 16-bit message to a platform procedure (a class's own procedure, or
// DefWindowProcA, DefDlgProcA) and its answer back in the 16-bit form.
LResult16 CallNative16(WNDPROC proc, Hwnd16 window, std::uint16_t message,
                       WParam16 wparam, LParam16 lparam);
// The same through the platform's send and post.
LResult16 SendMessage16(Hwnd16 window, std::uint16_t message, WParam16 wparam,
                        LParam16 lparam);
// Only messages that carry no record: a posted message outlives its sender.
bool PostMessage16(Hwnd16 window, std::uint16_t message, WParam16 wparam,
                   LParam16 lparam);
[[nodiscard]] LResult16 DefWindowProc16(Hwnd16 window, std::uint16_t message,
                                        WParam16 wparam, LParam16 lparam);

// --- Classes and dialogs ---------------------------------------------------

// A window class with a 16-bit procedure. The class's platform procedure
// delivers every message to it; the layer keeps the procedure in a table of
// its own, so the class has the extra bytes asked for and no more.
struct WndClass16 {
  std::uint16_t style = 0;
  WndProc16 proc = nullptr;
  int class_extra = 0;
  int window_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  const char* menu = nullptr;
  const char* name = nullptr;
};
// The class atom, 0 on failure (the platform's last error says why).
[[nodiscard]] ATOM RegisterClass16(const WndClass16& wc);

// Runs a modal dialog from a template of `instance` with a 16-bit dialog
// procedure; init arrives as the second parameter of the dialog init message.
// Returns the dialog's end result, -1 when it cannot be made.
INT_PTR DialogBox16(HINSTANCE instance, const char* name, Hwnd16 owner,
                    DlgProc16 proc, LParam16 init);

// --- Mouse capture and cursor ---------------------------------------------
//
// Capture as the 16-bit system has it. On the platform, as in 32-bit Windows,
// a window holding the capture gets the mouse over other programs' windows
// only while a button it saw pressed is held, and a press over another
// program's window goes to that window. While a window holds the capture
// through SetCapture16, every move, press and release anywhere on the screen,
// over any program's window or none, reaches it as the mouse message of the
// 16-bit system (second parameter: the point in the holder's client
// coordinates, x in the low 16 bits, y in the high, signed; first parameter:
// the held buttons and keys), no window under the pointer gets any of them
// (the holder's own program's windows neither), and the cursor set with
// SetCursor16 shows over every window. The layer holds the display's pointer
// itself for that (an X pointer grab) from SetCapture16 until
// ReleaseCapture16 or the holder's destruction; the platform's capture is
// left to the platform (its buttons take it for a moment while pressed by
// key, which does not end the 16-bit capture). Without a display to grab,
// the capture is the platform's.
//
// Caveats:
// - Messages are taken from the display every 10 ms by a timer of the thread
//   that set the capture: that thread must take its messages (a message
//   loop, a modal dialog). They are posted, in the order of the display's
//   events, one for each.
// - The wheel is swallowed; a second press comes as a press, never as a
//   double click.
// - Should another program hold the display's pointer when the capture is
//   set (a button held, a menu open), the layer takes it as soon as it is
//   free; until then the pointer's events go where the platform sends them.
// - The cursor shows everywhere in two colours (black, white, transparent);
//   outside a capture SetCursor16 is the platform's SetCursor.
Hwnd16 SetCapture16(Hwnd16 window);  // the former holder, or 0
void ReleaseCapture16();
// The holder; without one, the platform's capture of this thread (0: none).
[[nodiscard]] Hwnd16 GetCapture16();
HCURSOR SetCursor16(HCURSOR cursor);  // the cursor before

// The dialog manager's keys for a window made from a template whose class
// procedure does all of the dialog's work (no dialog procedure, default
// processing by the default window procedure), as the 16-bit system gives
// them: Tab and Shift+Tab move the focus to the next or previous control
// with a tab stop, Enter sends command 1 (or clicks the focused default
// button), Esc sends command 2. The platform's dialog manager leaves Tab to
// the default dialog procedure, which such a window never calls. True when
// the message was taken (and handled) for the dialog.
[[nodiscard]] bool IsDialogMessage16(HWND dialog, MSG* message);

// The platform's version in the 16-bit form: Windows 3.10 in the low word
// (major in the low byte, minor in the high byte), DOS 3.30 in the high word
// (major in the high byte).
[[nodiscard]] std::uint32_t GetVersion16();

}  // namespace win16

#endif  // PLATFORM_WIN16_WIN16_H
