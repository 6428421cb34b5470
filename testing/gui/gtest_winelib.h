// GoogleTest for tests built by winelib (cmake/winelib.cmake): winelib
// defines the Windows macros, with which GoogleTest's header would expect a
// Windows C library; the GoogleTest library itself is the Unix one.
// Include this instead of <gtest/gtest.h>, before any Windows header.
#ifndef TESTING_GUI_GTEST_WINELIB_H
#define TESTING_GUI_GTEST_WINELIB_H

#pragma push_macro("_WIN32")
#pragma push_macro("_WIN64")
#pragma push_macro("WIN32")
#pragma push_macro("WIN64")
#undef _WIN32
#undef _WIN64
#undef WIN32
#undef WIN64
#include <gtest/gtest.h>
#pragma pop_macro("WIN64")
#pragma pop_macro("WIN32")
#pragma pop_macro("_WIN64")
#pragma pop_macro("_WIN32")

#endif  // TESTING_GUI_GTEST_WINELIB_H
