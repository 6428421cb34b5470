// 16-bit handles. Windows: the low 16 bits, which the platform takes back as
// the window; to give platform code the window's full handle (the one it
// compares with), the layer keeps the full handles it has seen by their low
// bits, and looks for a window it has not seen among the siblings of the
// window the bits name. An entry is checked against the platform at each use
// (a question to the platform, as dear as a small request), except a window
// of the thread the layer watches, trusted from its first check on: a hook of
// that thread hears of each window made (its entry taken over) and destroyed
// (its entry and those of its descendants checked at each use again, for good,
// since they still answer while being destroyed). Drawing contexts, fonts and
// brushes: one table for all drawing objects, indexed by the low 16 bits,
// which the platform keeps unique among the objects alive at one time; an
// entry holds the last object given out with those bits. Stock objects are
// entered as any other.
#include <array>

#include "platform/win16/win16.h"

namespace win16 {
namespace {

std::array<HGDIOBJ, 0x10000>& DrawingTable() {
  static std::array<HGDIOBJ, 0x10000> table{};
  return table;
}

struct WindowEntry {
  HWND window;
  enum Trust : std::uint8_t { kCheck, kTrusted, kDying } trust;
};

std::array<WindowEntry, 0x10000>& WindowTable() {
  static std::array<WindowEntry, 0x10000> table{};
  return table;
}

std::uint16_t BitsOf(HWND h) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(h));
}

// Takes an entry for a window seen now; a window seen before keeps its trust.
void Enter(HWND h) {
  WindowEntry& e = WindowTable()[BitsOf(h)];
  if (e.window != h) e = {h, WindowEntry::kCheck};
}

struct Watch {
  DWORD thread = 0;
  HHOOK hook = nullptr;
};
Watch watch;

BOOL CALLBACK Distrust(HWND window, LPARAM) {
  WindowEntry& e = WindowTable()[BitsOf(window)];
  if (e.window == window) e.trust = WindowEntry::kDying;
  return TRUE;
}

LRESULT CALLBACK WatchWindows(int code, WPARAM w, LPARAM l) {
  auto window = reinterpret_cast<HWND>(w);
  if (code == HCBT_CREATEWND) Enter(window);
  if (code == HCBT_DESTROYWND) {
    Distrust(window, 0);
    EnumChildWindows(window, Distrust, 0);
  }
  return CallNextHookEx(nullptr, code, w, l);
}

// A window found alive: trusted from now on when it belongs to the watched
// thread (the first thread that asks, whose hook is set then).
void Checked(WindowEntry& e) {
  if (e.trust != WindowEntry::kCheck) return;
  DWORD thread = GetWindowThreadProcessId(e.window, nullptr);
  if (!watch.hook && thread == GetCurrentThreadId()) {
    watch.hook = SetWindowsHookExA(WH_CBT, WatchWindows, nullptr, thread);
    if (watch.hook) watch.thread = thread;
  }
  if (watch.hook && thread == watch.thread) e.trust = WindowEntry::kTrusted;
}

std::uint16_t Enter(HGDIOBJ object) {
  auto bits =
      static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(object));
  if (bits != 0) DrawingTable()[bits] = object;
  return bits;
}

HGDIOBJ Look(std::uint16_t bits) {
  if (bits == 0) return nullptr;
  HGDIOBJ object = DrawingTable()[bits];
  return object ? object : reinterpret_cast<HGDIOBJ>(std::uintptr_t{bits});
}

}  // namespace

Hwnd16 To16(HWND h) {
  std::uint16_t bits = BitsOf(h);
  if (bits != 0) Enter(h);
  return Hwnd16{bits};
}
Hdc16 To16(HDC h) { return Hdc16{Enter(h)}; }
Hfont16 To16(HFONT h) { return Hfont16{Enter(h)}; }
Hbrush16 To16(HBRUSH h) { return Hbrush16{Enter(h)}; }

HWND ToNative(Hwnd16 h) {
  std::uint16_t bits = Bits(h);
  if (bits == 0) return nullptr;
  WindowEntry& known = WindowTable()[bits];
  if (known.trust == WindowEntry::kTrusted) return known.window;
  if (known.window && IsWindow(known.window)) {
    Checked(known);
    return known.window;
  }
  auto bare = reinterpret_cast<HWND>(std::uintptr_t{bits});
  HWND parent = GetAncestor(bare, GA_PARENT);
  for (HWND w = parent ? GetWindow(parent, GW_CHILD) : nullptr; w;
       w = GetWindow(w, GW_HWNDNEXT)) {
    if (BitsOf(w) == bits) {
      known = {w, WindowEntry::kCheck};
      Checked(known);
      return w;
    }
  }
  return bare;
}
HDC ToNative(Hdc16 h) { return static_cast<HDC>(Look(Bits(h))); }
HFONT ToNative(Hfont16 h) { return static_cast<HFONT>(Look(Bits(h))); }
HBRUSH ToNative(Hbrush16 h) { return static_cast<HBRUSH>(Look(Bits(h))); }

}  // namespace win16
