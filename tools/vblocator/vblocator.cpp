// vblocator: while a search is on, shows the control identifier, window
// handle, class name and caption of the window under the pointer, over the
// windows of any program (finder_program.h).
#include "tools/vblocator/finder_program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int show) {
  return finder::RunFinder(instance, previous, show);
}
