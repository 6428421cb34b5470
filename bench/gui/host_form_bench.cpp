// host_form_bench.cpp - a form of many controls loaded, shown and unloaded
// through the host, against the same number of the platform's own child
// windows made and destroyed straight, in one run.
//
// Workload, for 100, 1,000 and 5,000 controls (or the counts given):
//  - the host: a form file of that many Probe controls (the host's test
//    control, on the platform's static class) read and loaded, its waiting
//    messages handled (the first paint), then unloaded;
//  - peer: a top-level window with that many static child windows made,
//    shown, painted, then destroyed with its children.
// The ratios are the host's times over the peer's.
//
// Run, with the session's display (one line):
//   scripts/gui-session --state build/release/gui-session run --
//   wine build/release/win/host_form_bench.exe.so [count...]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/form_file.h"
#include "host/host.h"
#include "host/wine_port.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Times {
  double load = -1, unload = -1;
};

std::string FormText(int count) {
  std::string t =
      "Library \"probe\"\nBegin Form Many\n  Width = 640\n"
      "  Height = 480\n";
  for (int i = 0; i < count; ++i) {
    t += "  Begin Probe P" + std::to_string(i) +
         "\n    Left = " + std::to_string(i % 60 * 10) +
         "\n    Top = " + std::to_string(i / 60 % 40 * 10) +
         "\n    Width = 40\n    Height = 20\n  End\n";
  }
  return t + "End\n";
}

Times Host(int count) {
  Times t;
  host::WinePort port;
  host::Host h(&port, kModeRun);
  port.SetHost(&h);
  h.SetLibraryFolders({gui_test::ProgramFolder()});
  const std::string text = FormText(count);
  host::FormDocument doc;
  host::Form* f = nullptr;
  std::string error;
  const auto start = Clock::now();
  if (!host::ReadForm(text, &doc, &error) ||
      !h.LoadForm(doc, gui_test::ProgramFolder(), &f, &error)) {
    std::fprintf(stderr, "host_form_bench: %s\n", error.c_str());
    return t;
  }
  port.Pump(0);
  t.load = Seconds(start);
  gui_test::WaitVisible(reinterpret_cast<HWND>(f->window));
  port.Pump(300);  // on the screen, painted: as a user's form is
  const auto unload = Clock::now();
  h.UnloadForm(f);
  port.Pump(0);
  t.unload = Seconds(unload);
  return t;
}

Times Peer(int count) {
  Times t;
  const auto start = Clock::now();
  HWND frame =
      CreateWindowA("STATIC", "peer", WS_OVERLAPPEDWINDOW, 20, 20, 640, 480,
                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  for (int i = 0; i < count; ++i) {
    CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, i % 60 * 10,
                  i / 60 % 40 * 10, 40, 20, frame, nullptr,
                  GetModuleHandleA(nullptr), nullptr);
  }
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);
  gui_test::Pump(0);
  t.load = Seconds(start);
  gui_test::WaitVisible(frame);
  gui_test::Pump(300);
  const auto unload = Clock::now();
  DestroyWindow(frame);
  gui_test::Pump(0);
  t.unload = Seconds(unload);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {100, 1000, 5000};
  std::printf("%8s %12s %12s %12s %12s %8s %8s\n", "controls", "host load",
              "host unload", "peer load", "peer unload", "load x", "unload x");
  for (int n : counts) {
    const Times ours = Host(n);
    const Times peer = Peer(n);
    if (ours.load < 0 || peer.load < 0) return 1;
    std::printf("%8d %10.3f s %10.3f s %10.3f s %10.3f s %8.2f %8.2f\n", n,
                ours.load, ours.unload, peer.load, peer.unload,
                ours.load / peer.load, ours.unload / peer.unload);
    std::fflush(stdout);
  }
  return 0;
}
