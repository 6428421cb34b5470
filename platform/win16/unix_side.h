// Included first by the layer's files that talk to the display through Xlib
// (gui_test_unix.cpp, capture_x11.cpp). They are built by wineg++ like the
// rest of the layer, so winelib's Windows macros are taken away before the
// Unix headers: Xlib and libpng must see a Unix system. Such a file names no
// Windows type.
#ifndef PLATFORM_WIN16_UNIX_SIDE_H
#define PLATFORM_WIN16_UNIX_SIDE_H

#undef _WIN32
#undef _WIN64
#undef WIN32
#undef WIN64
#undef __WIN32__
#undef __WIN64__
#undef __WIN32
#undef __WIN64
#undef __WINNT
#undef __WINNT__

#endif  // PLATFORM_WIN16_UNIX_SIDE_H
