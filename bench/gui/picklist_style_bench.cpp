// picklist_style_bench.cpp - a Style change on a filled PickList against
// filling the same list fresh, in one run.
//
// Workload, for 4,000 and 30,000 items (or the counts given): a PickList on
// a form on the screen, filled through the host's AddItem, its paint
// handled (the fresh fill); then its Style set to extended selection at run
// time, which rebuilds the list box and puts every item back, and its
// paint handled (the change). The ratio is the change over the fresh fill.
//
// Run, with the session's display (one line):
//   scripts/gui-session --state build/release/gui-session run --
//   wine build/release/win/picklist_style_bench.exe.so [count...]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/picklist/picklist_model.h"
#include "host/form_file.h"
#include "host/host.h"
#include "host/wine_port.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The fresh fill's and the change's seconds; negative on a failure.
std::pair<double, double> Run(int count) {
  host::WinePort port;
  host::Host h(&port, kModeRun);
  port.SetHost(&h);
  h.SetLibraryFolders({gui_test::ProgramFolder()});
  const std::string form =
      "Library \"picklist\"\n"
      "Begin Form Main\n"
      "  Begin PickList Items\n"
      "    Left = 10\n    Top = 10\n    Width = 160\n    Height = 120\n"
      "  End\n"
      "End\n";
  host::FormDocument doc;
  host::Form* f = nullptr;
  std::string error;
  if (!host::ReadForm(form, &doc, &error) ||
      !h.LoadForm(doc, gui_test::ProgramFolder(), &f, &error)) {
    std::fprintf(stderr, "picklist_style_bench: %s\n", error.c_str());
    return {-1, -1};
  }
  host::Control* c = h.FindControl(*f, "Items");
  gui_test::WaitVisible(reinterpret_cast<HWND>(f->window));
  port.Pump(300);
  const auto fill = Clock::now();
  for (int i = 0; i < count; ++i) {
    const std::string t = "item number " + std::to_string(i * 7919 % 100003);
    if (h.CallMethod(*c, "AddItem", {host::Literal::Text(t)}) != 0)
      return {-1, -1};
  }
  port.Pump(0);
  const double fresh = Seconds(fill);
  const auto change = Clock::now();
  if (h.SetProperty(*c, picklist::kStyle, nullptr, host::Literal::Number(1),
                    true) != 0) {
    return {-1, -1};
  }
  port.Pump(0);
  const double changed = Seconds(change);
  host::Literal n;
  if (h.GetProperty(*c, c->cls->FindProperty("ListCount"), nullptr, &n) != 0 ||
      n.number != count) {
    return {-1, -1};
  }
  h.UnloadForm(f);
  return {fresh, changed};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {4000, 30000};
  std::printf("%8s %12s %14s %8s\n", "items", "fresh fill", "Style change",
              "ratio");
  for (int n : counts) {
    const auto [fresh, changed] = Run(n);
    if (fresh < 0 || changed < 0) {
      std::fprintf(stderr, "picklist_style_bench: a run failed\n");
      return 1;
    }
    std::printf("%8d %10.3f s %12.3f s %8.2f\n", n, fresh, changed,
                changed / fresh);
    std::fflush(stdout);
  }
  return 0;
}
