// The control host's own costs, with the Probe test control over the fake
// window port (no platform): a property read or write through the host
// against the same message sent straight to the control procedure (the
// peer: what the control itself costs), and the start-up of a form of 50
// controls against parsing its file alone.
//
// Run: build/release/bench/host_bench [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/interface/host_messages.h"
#include "controls/interface/test_control/test_control.h"
#include "host/form_file.h"
#include "host/host.h"
#include "host/testing/fake_port.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gives the mean over all rounds, so the loop and the call of f are part of the figure. f receives
// the round number, which lets a workload vary its value.
template <typename F>
double NsPerCall(int rounds, F&& f) {
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) f(i);
  const std::chrono::duration<double, std::nano> spent = Clock::now() - start;
  return spent.count() / rounds;
}

// Control i is named P<i> and has i in its Left and Caption, so names stay distinct; the other
// properties are the same for each. FormText(1) gives a form with the single control P0, captioned
// "control 0".
std::string FormText(int controls) {
  std::string text = "Library \"probe\"\nBegin Form Bench\n";
  for (int i = 0; i < controls; ++i) {
    text += "  Begin Probe P" + std::to_string(i) +
            "\n    Left = " + std::to_string(i) + "\n    Caption = \"control " +
            std::to_string(i) +
            "\"\n    Count = 3\n    Note = \"saved text\"\n    Level = 7\n    "
            "Mode = 1\n  End\n";
  }
  return text + "End\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200000;
  host::FakePort port;
  host::Host h(&port, kModeRun);
  // The host takes the port's address when built, so the port comes first and its link back can
  // only be set here, before a form is loaded.
  port.host = &h;
  host::FormDocument doc;
  std::string error;
  host::Form* form = nullptr;
  // LoadForm runs only if the text parsed; either failure leaves through the same message.
  if (!host::ReadForm(FormText(1), &doc, &error) ||
      !h.LoadForm(doc, ".", &form, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // This reference belongs to the loaded form, so all its uses must come before UnloadForm.
  host::Control& c = *form->controls.front();
  const ControlProc proc = c.cls->procedure;
  int32_t sink = 0;

  // The procedure answers through the address in its last argument. This time is the divisor for
  // every row below.
  const double direct = NsPerCall(rounds, [&](int) {
    int32_t v = 0;
    proc(c.handle, 0, HM_GETPROPERTY, probe::kLevel,
         reinterpret_cast<HostLParam>(&v));
    sink += v;
  });
  // The timings run while this array is initialized, in the order written, so Level is read before
  // the set row changes it.
  struct Row {
    const char* what;
    double ns;
  } rows[] = {
      {"get Level (message)", NsPerCall(rounds,
                                        [&](int) {
                                          // Made anew each round, so the cost of a Literal counts
                                          // as part of the read.
                                          host::Literal v;
                                          sink += h.GetProperty(
                                              c, probe::kLevel, nullptr, &v);
                                        })},
      {"get Count (data block)", NsPerCall(rounds,
                                           [&](int) {
                                             host::Literal v;
                                             sink += h.GetProperty(
                                                 c, probe::kCount, nullptr, &v);
                                           })},
      {"set Level (message)",
       NsPerCall(rounds,
                 [&](int i) {
                   // Cycles through 0 to 99, so consecutive rounds write different values: round
                   // 205 writes 5.
                   sink += h.SetProperty(c, probe::kLevel, nullptr,
                                         host::Literal::Number(i % 100), true);
                 })},
      {"set Note (text, data block)",
       NsPerCall(rounds,
                 [&](int) {
                   sink += h.SetProperty(c, probe::kNote, nullptr,
                                         host::Literal::Text("a text"), true);
                 })},
      {"get Caption (standard, text)",
       NsPerCall(rounds,
                 [&](int) {
                   host::Literal v;
                   sink += h.GetProperty(c, probe::kCaption, nullptr, &v);
                 })},
  };
  std::printf(
      "property calls, %d rounds; peer: HM_GETPROPERTY straight to the control "
      "procedure, %.1f ns\n",
      rounds, direct);
  for (const Row& r : rows) {
    std::printf("  %-30s %8.1f ns  %6.1f x the peer\n", r.what, r.ns,
                r.ns / direct);
  }
  h.UnloadForm(form);

  // Built once, outside the timed calls.
  const std::string text = FormText(50);
  // Keeps the divisor above zero: 200000 rounds give 200 loads, 500 give 1.
  const int loads = std::max(1, rounds / 1000);
  const double parse = NsPerCall(loads, [&](int) {
    host::FormDocument d;
    sink += host::ReadForm(text, &d, &error) ? 1 : 0;
  });
  // Parses again, so the build and unload cost is this figure less parse. Unloading each round
  // keeps forms from piling up in the host.
  const double start_up = NsPerCall(loads, [&](int) {
    host::FormDocument d;
    host::Form* f = nullptr;
    if (host::ReadForm(text, &d, &error) && h.LoadForm(d, ".", &f, &error))
      h.UnloadForm(f);
  });
  // Times are in nanoseconds; 50000 is 1000 for microseconds times 50 controls, so 500000 ns
  // prints as 500.0 us and 10.00 us a control.
  std::printf(
      "form of 50 controls, %d loads: parse %.1f us, parse and build and "
      "unload "
      "%.1f us (%.1f x the parse), %.2f us a control\n",
      loads, parse / 1000, start_up / 1000, start_up / parse, start_up / 50000);
  // Using sink in the exit status keeps the optimizer from dropping the timed work as unused.
  return sink == 42 ? 2 : 0;
}
