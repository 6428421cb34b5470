// Window classes with 16-bit procedures: a class has the extra bytes its
// program asked for and no more, each class's messages (real input among
// them) reach its own 16-bit procedure, and a class registered again takes
// its new procedure.
#include "testing/gui/gtest_winelib.h"

#include <string>
#include <vector>

#include "platform/win16/win16.h"
#include "testing/gui/gui_test_tools.h"

namespace {

using namespace win16;

struct Seen {
  char proc;
  std::uint16_t message;
};
std::vector<Seen> seen;

// A 16-bit procedure is a plain function pointer, so a separate instance for each letter is what
// lets a record tell whose procedure ran.
template <char kName>
LResult16 Record(Hwnd16 w, std::uint16_t m, WParam16 wp, LParam16 lp) {
  // Other messages are left out so that the tests can rely on exact counts; a click adds its
  // press, not its release.
  if (m == WM_USER + 5 || m == WM_LBUTTONDOWN) seen.push_back({kName, m});
  return DefWindowProc16(w, m, wp, lp);
}

HWND Make(const char* class_name, int x) {
  return CreateWindowExA(0, class_name, class_name, WS_POPUP | WS_VISIBLE, x,
                         40, 120, 80, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

TEST(Classes16, KeepTheExtraBytesAskedForAndTheirOwnProcedures) {
  struct Case {
    const char* name;
    WndProc16 proc;
    int class_extra;
    int window_extra;
    char seen_as;
  };
  const Case cases[] = {
      {"Plain16", Record<'a'>, 0, 0, 'a'},
      {"Extra16", Record<'b'>, 12, 30, 'b'},
  };
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  int x = 40;
  for (const Case& c : cases) {
    WndClass16 wc;
    wc.proc = c.proc;
    wc.class_extra = c.class_extra;
    wc.window_extra = c.window_extra;
    wc.instance = instance;
    wc.background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.name = c.name;
    ASSERT_NE(RegisterClass16(wc), 0) << c.name;
    WNDCLASSA info{};
    ASSERT_TRUE(GetClassInfoA(instance, c.name, &info)) << c.name;
    // The counts come from the platform: bytes added by the layer for its own use would show here.
    EXPECT_EQ(info.cbClsExtra, c.class_extra) << c.name;
    EXPECT_EQ(info.cbWndExtra, c.window_extra) << c.name;

    HWND w = Make(c.name, x);
    x += 160;
    ASSERT_NE(w, nullptr) << c.name;
    ASSERT_TRUE(gui_test::WaitVisible(w)) << c.name;
    EXPECT_EQ(GetClassLongPtrA(w, GCL_CBCLSEXTRA), c.class_extra) << c.name;
    // The class's own bytes are the program's: writing them all leaves the
    // messages going to the class's procedure.
    for (int at = 0; at + 4 <= c.class_extra; at += 4) {
      // With 12 extra bytes this writes at 0, 4 and 8; for Plain16 it does not run.
      SetClassLongA(w, at, 0x7F7F7F7F);
    }
    seen.clear();
    // Sent within the thread, this runs the procedure before the call returns, while the click
    // comes through the queue, so it is the first of the two records.
    SendMessageA(w, WM_USER + 5, 0, 0);
    gui_test::Click(gui_test::ScreenPoint(w, 20, 20));
    ASSERT_TRUE(gui_test::PumpUntil([] { return seen.size() == 2; })) << c.name;
    EXPECT_EQ(seen[0].proc, c.seen_as) << c.name;
    EXPECT_EQ(seen[0].message, WM_USER + 5) << c.name;
    EXPECT_EQ(seen[1].proc, c.seen_as) << c.name;
    EXPECT_EQ(seen[1].message, WM_LBUTTONDOWN) << c.name;
    DestroyWindow(w);
  }
}

TEST(Classes16, AClassRegisteredAgainTakesItsNewProcedure) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WndClass16 wc;
  wc.instance = instance;
  wc.name = "Again16";
  // If the second registration gets the same atom, RegisterClass16 has to replace the procedure in
  // its entry: Find takes the first match, so an entry added behind the old one would not be
  // reached.
  for (WndProc16 proc : {Record<'a'>, Record<'b'>}) {
    wc.proc = proc;
    ASSERT_NE(RegisterClass16(wc), 0);
    HWND w = Make(wc.name, 40);
    ASSERT_NE(w, nullptr);
    seen.clear();
    SendMessageA(w, WM_USER + 5, 0, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].proc, proc == Record<'a'> ? 'a' : 'b');
    // The order matters: a class with a window left cannot be unregistered, and a name still
    // registered would make the next round's RegisterClass16 return 0.
    DestroyWindow(w);
    ASSERT_TRUE(UnregisterClassA(wc.name, instance));
  }
}

}  // namespace
