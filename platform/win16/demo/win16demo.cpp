// win16demo: the demonstration window of the 16-bit layer as a program. Each
// converted message the window's procedure receives is printed as a line on
// standard output; the first line gives the window's 16-bit handle:
//   window=74
// Optional arguments: the window's position, x and y.
#include <cstdio>
#include <cstdlib>

#include "platform/win16/demo/demo_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  int x = 0, y = 0;
  std::sscanf(command_line, "%d %d", &x, &y);
  HWND w = demo::CreateDemoWindow(
      instance,
      [](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
      },
      x, y);
  if (!w) {
    std::fprintf(stderr, "win16demo: cannot make its window (error %u)\n",
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  std::printf("window=%u\n", win16::Bits(win16::To16(w)));
  std::fflush(stdout);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return static_cast<int>(m.wParam);
}
