// The finder tests' shared steps (finder_session.h).
#include "tools/vblocator/gui/finder_session.h"

namespace finder_test {

// These helpers start the programs under test, put their windows at known places and build the
// values the tests expect to see. StartFinder launches the finder, picks out its new window and
// places it; a test then acts and calls WaitText or WaitWrite. The other programs run in their own
// time, so the helpers poll until a state is reached or a timeout passes. ReportFor and Expected
// work out the report text and the cursor picture without asking the finder. Lasting state sits in
// Finder, whose output lines are consumed as WaitWrite reads them, so texts must be awaited in the
// order they are written.
std::string Text(HWND window) {
  char text[1024] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

bool WaitText(HWND window, const std::string& text, int timeout_ms) {
  return gui_test::PumpUntil([&] { return Text(window) == text; }, timeout_ms);
}

POINT Centre(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

POINT OnCaption(HWND top) {
  RECT r;
  GetWindowRect(top, &r);
  // With a frame of 4 and a caption of 18 pixels, the point lies 4 + 9 = 13 pixels below the
  // window's top edge.
  return POINT{r.left + 100, r.top + GetSystemMetrics(SM_CYFRAME) +
                                 GetSystemMetrics(SM_CYCAPTION) / 2};
}

bool Place(HWND top, int x, int y, int width, int height) {
  // A width of 0 keeps the present size, and the height is then ignored too. SWP_NOZORDER makes
  // the null second argument of SetWindowPos meaningless.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (width ? 0 : SWP_NOSIZE);
  SetWindowPos(top, nullptr, x, y, width, height, flags);
  bool there = gui_test::PumpUntil([&] {
    RECT r;
    GetWindowRect(top, &r);
    return r.left == x && r.top == y && (!width || r.right - r.left == width);
  });
  return there && gui_test::WaitVisible(top);
}

std::string ReportFor(HWND window, int id, const std::string& class_name,
                      const std::string& caption) {
  // A handle of 0x000200A4 gives 0x00A4, shown as 164.
  auto bits =
      static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window) & 0xFFFF);
  return "ID: " + std::to_string(id) + "\nhWnd: " + std::to_string(bits) +
         "\nClass: " + class_name + "\nCaption: " + caption;
}

bool Finder::WaitWrite(const std::string& text, int timeout_ms) {
  DWORD start = GetTickCount();
  std::string line;
  for (;;) {
    // The unsigned subtraction stays right when the tick count wraps to 0. The time left shrinks
    // with every line read, so unrelated output cannot stretch the timeout.
    int left = timeout_ms - static_cast<int>(GetTickCount() - start);
    if (left <= 0 || !program.ReadLine(line, left)) return false;
    if (line.rfind("report: ", 0) != 0) continue;
    std::string written = line.substr(8);
    // The program prints each report on one line with '|' for the line breaks: "ID: 0|hWnd: 164"
    // becomes two lines again.
    for (char& c : written)
      if (c == '|') c = '\n';
    // Writes that do not match are kept as well, so the list shows the full sequence and a test
    // can detect unwanted ones.
    writes.push_back(written);
    if (written == text) return true;
  }
}

bool StartFinder(Finder& finder, int x, int y, bool seamed,
                 const std::vector<std::string>& args) {
  std::string path =
      gui_test::ProgramFolder() +
      (seamed ? "/vblocator_seamed.exe.so" : "/vblocator.exe.so");
  // Windows of another copy already shown are left out.
  std::vector<HWND> before;
  // Each call continues after the window found last, starting from null, until none is left.
  for (HWND w = nullptr;
       (w = FindWindowExA(nullptr, w, "VBLocator", "VBLocator"));)
    before.push_back(w);
  if (!finder.program.Start(path, args)) return false;
  gui_test::PumpUntil(
      [&] {
        for (HWND w = nullptr;
             (w = FindWindowExA(nullptr, w, "VBLocator", "VBLocator"));) {
          bool old = false;
          for (HWND b : before) old = old || b == w;
          if (!old) finder.window = w;
        }
        return finder.window != nullptr;
      },
      10000);
  // The result of the wait above is not needed: the window is still null if it timed out.
  return finder.window && gui_test::WaitVisible(finder.window) &&
         Place(finder.window, x, y);
}

HWND StartNotepad(gui_test::Program& program) {
  if (!program.Start("notepad")) return nullptr;
  HWND w = gui_test::FindTopWindow("Notepad", nullptr, 30000);
  return w && gui_test::WaitVisible(w, 20000) && Place(w, 0, 0, 600, 330)
             ? w
             : nullptr;
}

HWND StartWinecfg(gui_test::Program& program) {
  if (!program.Start("winecfg")) return nullptr;
  HWND w = gui_test::FindTopWindow("#32770", "Wine configuration", 30000);
  return w && gui_test::WaitVisible(w, 20000) && Place(w, 610, 0) ? w : nullptr;
}

gui_test::ShownCursor Expected(HCURSOR cursor) {
  gui_test::ShownCursor c;
  ICONINFO info{};
  if (!GetIconInfo(cursor, &info)) return c;
  BITMAP bm{};
  GetObjectA(info.hbmMask, sizeof bm, &bm);
  std::vector<unsigned char> bits(static_cast<std::size_t>(bm.bmWidthBytes) *
                                  bm.bmHeight);
  GetBitmapBits(info.hbmMask, static_cast<LONG>(bits.size()), bits.data());
  c.image.width = bm.bmWidth;
  // A monochrome cursor has no colour bitmap; its mask bitmap stacks the AND mask on the XOR mask,
  // so a 32 by 64 bitmap means a cursor of 32 by 32.
  c.image.height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  c.hot_x = static_cast<int>(info.xHotspot);
  c.hot_y = static_cast<int>(info.yHotspot);
  // Rows are bmWidthBytes apart, padding included, and the leftmost pixel is the highest bit: x =
  // 10 is bit 5 of the row's second byte.
  auto bit = [&](int x, int y) {
    return (bits[y * bm.bmWidthBytes + x / 8] >> (7 - x % 8)) & 1;
  };
  for (int y = 0; y < c.image.height; ++y)
    for (int x = 0; x < c.image.width; ++x) {
      // AND 1 with XOR 0 leaves the screen as it is, AND 0 with XOR 1 is white, and the other two
      // pairs count as black.
      int and_bit = bit(x, y), xor_bit = bit(x, y + c.image.height);
      c.image.pixels.push_back(and_bit && !xor_bit
                                   ? gui_test::ShownCursor::kTransparent
                               : xor_bit && !and_bit ? 0xFFFFFFu
                                                     : 0u);
    }
  // GetIconInfo hands out copies of the bitmaps that the caller must delete; the cursor itself is
  // left alone.
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return c;
}

HCURSOR SearchCursor() { return LoadCursorA(GetModuleHandleA(nullptr), "LOC"); }

void SaveScreen(const std::string& name) {
  gui_test::SavePng(gui_test::ReadScreen(0, 0, GetSystemMetrics(SM_CXSCREEN),
                                         GetSystemMetrics(SM_CYSCREEN)),
                    gui_test::ArtifactPath(name));
}

}  // namespace finder_test
