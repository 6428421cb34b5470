// 16-bit handles. Windows: the low 16 bits, which the platform takes back as
// the window; to give platform code the window's full handle (the one it
// compares with), the layer keeps the full handles it has seen by their low
// bits, checked against the platform at each use, and looks for a window it
// has not seen among the siblings of the window the bits name. Drawing contexts, fonts and brushes: one table for all drawing
// objects, indexed by the low 16 bits, which the platform keeps unique among
// the objects alive at one time; an entry holds the last object given out
// with those bits. Stock objects are entered as any other.
#include <array>

#include "platform/win16/win16.h"

namespace win16 {
namespace {

std::array<HGDIOBJ, 0x10000>& DrawingTable() {
  static std::array<HGDIOBJ, 0x10000> table{};
  return table;
}

std::array<HWND, 0x10000>& WindowTable() {
  static std::array<HWND, 0x10000> table{};
  return table;
}

std::uint16_t Enter(HGDIOBJ object) {
  auto bits = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(object));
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
  auto bits = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(h));
  if (bits != 0) WindowTable()[bits] = h;
  return Hwnd16{bits};
}
Hdc16 To16(HDC h) { return Hdc16{Enter(h)}; }
Hfont16 To16(HFONT h) { return Hfont16{Enter(h)}; }
Hbrush16 To16(HBRUSH h) { return Hbrush16{Enter(h)}; }

HWND ToNative(Hwnd16 h) {
  std::uint16_t bits = Bits(h);
  if (bits == 0) return nullptr;
  HWND& known = WindowTable()[bits];
  if (known && IsWindow(known)) return known;
  auto bare = reinterpret_cast<HWND>(std::uintptr_t{bits});
  HWND parent = GetAncestor(bare, GA_PARENT);
  for (HWND w = parent ? GetWindow(parent, GW_CHILD) : nullptr; w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (LOWORD(reinterpret_cast<std::uintptr_t>(w)) == bits) return known = w;
  }
  return bare;
}
HDC ToNative(Hdc16 h) { return static_cast<HDC>(Look(Bits(h))); }
HFONT ToNative(Hfont16 h) { return static_cast<HFONT>(Look(Bits(h))); }
HBRUSH ToNative(Hbrush16 h) { return static_cast<HBRUSH>(Look(Bits(h))); }

}  // namespace win16
