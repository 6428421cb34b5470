// The Unix side's first include: winelib's Windows macros taken away, so that
// the Unix headers (Xlib, libpng) that follow see a Unix system. Included
// first by the files built by wineg++ that talk to the display through Xlib
// (capture_x11.cpp, picture_unix.cpp, gui_test_unix.cpp); such a file names
// no Windows type.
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
