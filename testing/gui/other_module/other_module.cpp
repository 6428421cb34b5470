// A library of the layer's tests that uses the layer as a control library
// does: the program loads it by path and asks it to make and resolve 16-bit
// handles and to take the capture, so that the tests see whether the library
// and the program share one layer.
#include "testing/gui/other_module/other_module.h"

#include <windows.h>

#include <cstdint>

#include "platform/win16/win16.h"

namespace {

using namespace win16;

std::uintptr_t Full(HGDIOBJ h) { return reinterpret_cast<std::uintptr_t>(h); }

}  // namespace

extern "C" {

std::uint16_t WINAPI OtherMake16(int kind, std::uintptr_t* full) {
  switch (kind) {
    case other_module::kFont: {
      HFONT f = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0,
                            0, 0, "Arial");
      *full = Full(f);
      return Bits(To16(f));
    }
    case other_module::kBrush: {
      HBRUSH b = CreateSolidBrush(RGB(12, 34, 56));
      *full = Full(b);
      return Bits(To16(b));
    }
    case other_module::kDc: {
      HDC dc = CreateCompatibleDC(nullptr);
      *full = Full(dc);
      return Bits(To16(dc));
    }
    default:
      *full = 0;
      return 0;
  }
}

std::uintptr_t WINAPI OtherResolve16(int kind, std::uint16_t bits) {
  switch (kind) {
    case other_module::kFont:
      return Full(ToNative(Hfont16{bits}));
    case other_module::kBrush:
      return Full(ToNative(Hbrush16{bits}));
    case other_module::kDc:
      return Full(ToNative(Hdc16{bits}));
    default:
      return 0;
  }
}

std::uint16_t WINAPI OtherSetCapture16(std::uint16_t window) {
  return Bits(SetCapture16(Hwnd16{window}));
}

std::uint16_t WINAPI OtherGetCapture16() { return Bits(GetCapture16()); }

}  // extern "C"
