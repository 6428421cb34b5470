// 16-bit handles. Windows: the low 16 bits, which the platform takes back as
// the window. Drawing contexts, fonts and brushes: one table for all drawing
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
  return Hwnd16{static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(h))};
}
Hdc16 To16(HDC h) { return Hdc16{Enter(h)}; }
Hfont16 To16(HFONT h) { return Hfont16{Enter(h)}; }
Hbrush16 To16(HBRUSH h) { return Hbrush16{Enter(h)}; }

HWND ToNative(Hwnd16 h) {
  return reinterpret_cast<HWND>(std::uintptr_t{Bits(h)});
}
HDC ToNative(Hdc16 h) { return static_cast<HDC>(Look(Bits(h))); }
HFONT ToNative(Hfont16 h) { return static_cast<HFONT>(Look(Bits(h))); }
HBRUSH ToNative(Hbrush16 h) { return static_cast<HBRUSH>(Look(Bits(h))); }

}  // namespace win16
