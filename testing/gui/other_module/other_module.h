// The exports of win16_other_module.dll.so, the library of the layer's tests
// (other_module.cpp), as the tests call them through GetProcAddress.
#ifndef TESTING_GUI_OTHER_MODULE_OTHER_MODULE_H
#define TESTING_GUI_OTHER_MODULE_OTHER_MODULE_H

#include <windows.h>

#include <cstdint>

namespace other_module {

constexpr char kFileName[] = "win16_other_module.dll.so";

// The kinds of drawing object the library makes.
enum Kind : int { kFont = 1, kBrush = 2, kDc = 3 };

// A new object of the kind: its 16-bit handle, the platform's in *full.
using Make16 = std::uint16_t(WINAPI*)(int kind, std::uintptr_t* full);
// The platform handle the library's layer gives for the 16-bit one.
using Resolve16 = std::uintptr_t(WINAPI*)(int kind, std::uint16_t bits);
// SetCapture16 and GetCapture16 called in the library.
using SetCapture16 = std::uint16_t(WINAPI*)(std::uint16_t window);
using GetCapture16 = std::uint16_t(WINAPI*)();

}  // namespace other_module

#endif  // TESTING_GUI_OTHER_MODULE_OTHER_MODULE_H
