// vblocator_seamed: the finder with its start-up seams, for the tests.
// /fail:register on the command line makes the class's registration fail
// (the class is already registered), /fail:create the window's creation (the
// class is gone); every write of the report area is printed as one line,
// "report: " and the text with each line end as "|".
#include <cstdio>
#include <cstring>

#include "tools/vblocator/finder_program.h"
#include "tools/vblocator/finder_resources.h"

namespace {

void TakeClassName(HINSTANCE instance) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.lpszClassName = FINDER_CLASS;
  RegisterClassA(&wc);
}

void DropClass(HINSTANCE instance) { UnregisterClassA(FINDER_CLASS, instance); }

void Print(const char* text) {
  std::printf("report: ");
  for (const char* c = text; *c; ++c) std::putchar(*c == '\n' ? '|' : *c);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line,
                   int show) {
  finder::StartSeams seams;
  if (std::strstr(command_line, "/fail:register"))
    seams.before_register = TakeClassName;
  if (std::strstr(command_line, "/fail:create"))
    seams.before_create = DropClass;
  seams.report_written = Print;
  return finder::RunFinder(instance, previous, show, seams);
}
