// picklist_bench.cpp - filling a PickList through the host against filling
// the platform's list box straight, in one run.
//
// Workload: 100,000 items, each added and then read back. A list holds at
// most 32,767 items (positions are 16 bits), so the items go in four rounds
// of 25,000, the list emptied between rounds.
//  - PickList: the AddItem method and the List(i) property, called through
//    the host as a user's program calls them (Host::CallMethod,
//    Host::GetProperty).
//  - The same, by calling the control procedure straight with the host's
//    messages: the control's and the 16-bit layer's share of the cost.
//  - Peer: the same texts sent straight to a list box of the platform with
//    the same styles (add, then text length and text for each item), its
//    redrawing turned off for the burst as the control does.
// All run in one program on the session's display; the ratios are PickList
// times over the peer's.
//
// Run, with the session's display (one line):
//   scripts/gui-session --state build/release/gui-session run --
//   wine build/release/win/picklist_bench.exe.so [items-per-round]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "controls/interface/host_messages.h"
#include "controls/picklist/picklist_model.h"
#include "host/form_file.h"
#include "host/host.h"
#include "host/wine_port.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 4;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::vector<std::string> Texts(int n) {
  std::vector<std::string> t;
  t.reserve(n);
  for (int i = 0; i < n; ++i)
    t.push_back("item number " + std::to_string(i * 7919 % 100003));
  return t;
}

// Returns the seconds taken, or a negative number on a failure.
double Peer(const std::vector<std::string>& texts) {
  HWND frame = CreateWindowA("STATIC", "peer", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             360, 20, 300, 200, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  HWND box =
      CreateWindowA("ListBox", "", 0x40A00081 | WS_VISIBLE, 10, 10, 160, 120,
                    frame, nullptr, GetModuleHandleA(nullptr), nullptr);
  gui_test::Pump(100);
  size_t checked = 0;
  const auto start = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    SendMessageA(box, WM_SETREDRAW, FALSE, 0);
    for (const std::string& t : texts) {
      SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
      const auto n = SendMessageA(box, LB_GETTEXTLEN, i, 0);
      std::string s(static_cast<size_t>(n) + 1, '\0');
      SendMessageA(box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
      checked += s[0] == 'i';
    }
    SendMessageA(box, LB_RESETCONTENT, 0, 0);
    SendMessageA(box, WM_SETREDRAW, TRUE, 0);
  }
  const double seconds = Seconds(start);
  DestroyWindow(frame);
  return checked == kRounds * texts.size() ? seconds : -1;
}

// One item added and one read back, as the host does it for a user's
// program, or by calling the control procedure straight with the host's
// messages (what the control and the 16-bit layer cost without the host's
// own work on names and values).
bool AddThroughHost(host::Host& h, host::Control& c, const std::string& t) {
  return h.CallMethod(c, "AddItem", {host::Literal::Text(t)}) == 0;
}
bool ReadThroughHost(host::Host& h, host::Control& c, int32_t i, char* first) {
  host::Literal v;
  if (h.GetProperty(c, picklist::kList, &i, &v) != 0) return false;
  *first = v.text[0];
  return true;
}
bool AddStraight(host::Host& h, host::Control& c, const std::string& t) {
  MethodParameters p{};
  p.count = 2;
  p.args[0] =
      static_cast<int32_t>(h.strings().Create(c.handle >> 16, t.c_str()));
  const int32_t r =
      c.cls->procedure(c.handle, static_cast<HostWindow>(c.window), HM_METHOD,
                       picklist::kAddItem, reinterpret_cast<HostLParam>(&p));
  h.strings().Destroy(static_cast<HostString>(p.args[0]));
  return r == 0;
}
bool ReadStraight(host::Host& h, host::Control& c, int32_t i, char* first) {
  ArrayPropertyRecord r{};
  r.index = i;
  if (c.cls->procedure(c.handle, static_cast<HostWindow>(c.window),
                       HM_GETPROPERTY, picklist::kList,
                       reinterpret_cast<HostLParam>(&r)) != 0) {
    return false;
  }
  *first = h.strings().Deref(static_cast<HostString>(r.value))[0];
  h.strings().Destroy(static_cast<HostString>(r.value));
  return true;
}

double ThroughTheHost(const std::vector<std::string>& texts, bool straight) {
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
    std::fprintf(stderr, "picklist_bench: %s\n", error.c_str());
    return -1;
  }
  host::Control* c = h.FindControl(*f, "Items");
  gui_test::Pump(100);
  size_t checked = 0;
  const auto start = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    for (const std::string& t : texts) {
      if (!(straight ? AddStraight : AddThroughHost)(h, *c, t)) return -1;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(texts.size()); ++i) {
      char first = 0;
      if (!(straight ? ReadStraight : ReadThroughHost)(h, *c, i, &first))
        return -1;
      checked += first == 'i';
    }
    if (h.SetProperty(*c, picklist::kEmpty, nullptr, host::Literal::Number(0),
                      true) != 0) {
      return -1;
    }
    // The program yields: the waiting messages, the list's one paint among
    // them, are handled. Not Pump(-1), whose wait for a quiet while (60 ms)
    // would be counted as the control's time.
    port.Pump(0);
  }
  const double seconds = Seconds(start);
  h.UnloadForm(f);
  return checked == kRounds * texts.size() ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int per_round = argc > 1 ? std::atoi(argv[1]) : 25000;
  if (per_round < 1 || per_round > 32767) {
    std::fprintf(stderr, "picklist_bench: items per round 1 to 32767\n");
    return 2;
  }
  const std::vector<std::string> texts = Texts(per_round);
  const double peer = Peer(texts);
  const double ours = ThroughTheHost(texts, false);
  const double straight = ThroughTheHost(texts, true);
  if (peer < 0 || ours < 0 || straight < 0) {
    std::fprintf(stderr, "picklist_bench: a run failed\n");
    return 1;
  }
  const long items = static_cast<long>(per_round) * kRounds;
  std::printf("items added and read back: %ld (%d rounds of %d)\n", items,
              kRounds, per_round);
  std::printf("platform list box, straight:  %8.3f s  %6.2f us/item\n", peer,
              peer * 1e6 / items);
  std::printf("PickList through the host:    %8.3f s  %6.2f us/item\n", ours,
              ours * 1e6 / items);
  std::printf("PickList procedure, straight: %8.3f s  %6.2f us/item\n",
              straight, straight * 1e6 / items);
  std::printf("ratio PickList / list box: %.2f (the procedure alone: %.2f)\n",
              ours / peer, straight / peer);
  return 0;
}
