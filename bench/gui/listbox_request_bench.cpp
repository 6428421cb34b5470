// The round trip of one list box request through the 16-bit layer against
// the same request made directly, on the platform's real list box, in one
// run. Prints nanoseconds a request and the ratio for each request.
// Run: scripts/gui-session run -- wine
// build/release/win/listbox_request_bench.exe.so [count]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/win16/win16.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times the whole loop once and divides by count, so clock reads are spread over the calls and the
// loop's own cost is included. The index is passed on so that a request can vary its item.
template <class F>
double NanosEach(int count, F request) {
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) request(i);
  return std::chrono::duration<double, std::nano>(Clock::now() - start)
             .count() /
         count;
}

// Volatile, so each result has to be stored; the direct and layer lambdas both pay for that store.
volatile LRESULT sink;

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 200000;
  // Extended selection lets several items be selected at once, which LB_SETSEL and LB_GETSELITEMS
  // need. Without LBS_SORT, items keep the order they are added in, so item i is at index i.
  HWND list = CreateWindowExA(0, "ListBox", "", WS_POPUP | LBS_EXTENDEDSEL, 0,
                              0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  if (!list) return 1;
  char text[32];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(text, sizeof text, "item %03d", i);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // Selects 0, 3, 6 up to 99: 34 items for the selection request to return.
    SendMessageA(list, LB_SETSEL, i % 3 == 0, i);
  }
  win16::Hwnd16 list16 = win16::To16(list);
  // The search ignores case and matches prefixes, so it passes over items 0 to 49 and stops at
  // "item 050".
  auto find = reinterpret_cast<LPARAM>("ITEM 05");
  int ints[100];
  std::uint16_t words[100];
  // The measurements run while this array is initialized, in the order written: direct, then
  // layer, row by row.
  struct Row {
    const char* name;
    double direct, layer;
  } rows[] = {
      {"get item count",
       NanosEach(count,
                 [&](int) { sink = SendMessageA(list, LB_GETCOUNT, 0, 0); }),
       NanosEach(
           count,
           [&](int) { sink = win16::SendMessage16(list16, 0x040C, 0, 0); })},
      {"get item data",
       NanosEach(count,
                 [&](int i) {
                   // The remainder keeps the index within the 100 items, whatever count is.
                   sink = SendMessageA(list, LB_GETITEMDATA, i % 100, 0);
                 }),
       NanosEach(count,
                 [&](int i) {
                   sink = win16::SendMessage16(list16, 0x041A, i % 100, 0);
                 })},
      {"find item",
       NanosEach(
           count,
           [&](int) { sink = SendMessageA(list, LB_FINDSTRING, -1, find); }),
       NanosEach(count,
                 [&](int) {
                   // 0xFFFF is -1 in 16 bits, matching the direct call's start before the first
                   // item.
                   sink = win16::SendMessage16(list16, 0x0410, 0xFFFF, find);
                 })},
      {"get selected items",
       NanosEach(count,
                 [&](int) {
                   sink = SendMessageA(list, LB_GETSELITEMS, 100,
                                       reinterpret_cast<LPARAM>(ints));
                 }),
       NanosEach(count,
                 [&](int) {
                   // The layer's caller receives 16-bit indexes, the direct one ints; both buffers
                   // have room for all 100 items.
                   sink = win16::SendMessage16(
                       list16, 0x0412, 100,
                       reinterpret_cast<win16::LParam16>(words));
                 })},
  };
  std::printf("%-20s %12s %12s %8s\n", "request", "direct ns", "layer ns",
              "ratio");
  for (const auto& r : rows)
    std::printf("%-20s %12.0f %12.0f %8.2f\n", r.name, r.direct, r.layer,
                r.layer / r.direct);
  DestroyWindow(list);
  return 0;
}
