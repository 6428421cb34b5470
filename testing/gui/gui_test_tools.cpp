// The test tools (gui_test_tools.h): waiting, pixels and input on the Windows
// side; what talks to the display, files and processes is in gui_test_unix.cpp.
#include "testing/gui/gui_test_tools.h"

#include <algorithm>

#include "testing/gui/gui_test_unix.h"

namespace gui_test {
namespace {

namespace ux = unix_side;

// Turns a test's waits, clicks, keys and screen readings into calls on the Unix side and on the
// Windows message queue. Input functions only inject events at the display; this thread's windows
// react when messages are next taken, so a test sends input and then pumps. PumpUntil carries
// Pump, WaitVisible and FindTopWindow. Modifiers are bit masks, so kControl (2) selects names[1],
// and each press here is paired with a release by the caller.
void ModifierChange(unsigned modifiers, bool down) {
  static const char* const names[] = {"Shift_L", "Control_L", "Alt_L"};
  for (unsigned i = 0; i < 3; ++i)
    if (modifiers & (1u << i)) ux::KeyChange(ux::Keysym(names[i]), down);
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG m;
    // The queue is emptied before done() is asked, so the condition sees the effect of messages
    // already waiting, and it is asked at least once even with a timeout of 0.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (done()) return true;
    // Unsigned subtraction survives the tick counter's wrap: a start of 0xFFFFFFF0 and a present
    // 0x10 give 32 ms.
    if (GetTickCount() - start > static_cast<DWORD>(timeout_ms)) return false;
    // Wakes after 5 ms even without a message, so a condition that changes outside the queue is
    // noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

void Pump(int ms) {
  PumpUntil([] { return false; }, ms);
}

bool WaitVisible(HWND window, int timeout_ms) {
  bool ok = PumpUntil([&] { return picture::Drawn(window); }, timeout_ms);
  // The platform hands what it drew to the display a little later.
  ux::Flush();
  Pump(100);
  return ok;
}

Image ReadScreen(int x, int y, int width, int height) {
  std::vector<std::uint32_t> pixels;
  if (!ux::ReadRoot(x, y, width, height, pixels)) return {};
  return Image{width, height, std::move(pixels)};
}

ShownCursor CursorOnScreen() {
  ShownCursor c;
  std::vector<std::uint32_t> pixels;
  if (!ux::ReadCursor(c.image.width, c.image.height, c.hot_x, c.hot_y, pixels))
    return {};
  c.image.pixels = std::move(pixels);
  return c;
}

RECT ClientOnScreen(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  // A RECT is laid out like two POINTs, so one call maps both corners; the null target means the
  // screen.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string ArtifactPath(const std::string& name) {
  std::string folder = ux::Environment("GUI_TEST_ARTIFACTS");
  if (folder.empty()) return name;
  ux::MakeFolder(folder);
  return folder + "/" + name;
}

POINT ScreenPoint(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  return p;
}

void MoveTo(POINT p) { ux::Motion(p.x, p.y); }
void Press(Button b) { ux::ButtonChange(static_cast<int>(b), true); }
void Release(Button b) { ux::ButtonChange(static_cast<int>(b), false); }

void Click(POINT p, Button b, unsigned modifiers) {
  ModifierChange(modifiers, true);
  MoveTo(p);
  ux::SleepMs(20);
  Press(b);
  ux::SleepMs(20);
  Release(b);
  ModifierChange(modifiers, false);
}

void DoubleClick(POINT p, Button b) {
  MoveTo(p);
  ux::SleepMs(20);
  // The presses come about 60 ms apart, well inside Windows' default double-click time of 500 ms.
  for (int i = 0; i < 2; ++i) {
    Press(b);
    ux::SleepMs(20);
    Release(b);
    ux::SleepMs(40);
  }
}

void Drag(POINT from, POINT to, Button b) {
  MoveTo(from);
  ux::SleepMs(20);
  Press(b);
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    ux::SleepMs(15);
    // Each point is computed from the start, so rounding does not add up and the last step lands
    // on to: 0 to 100 gives 12, 25, 37 and finally 100.
    MoveTo(POINT{from.x + (to.x - from.x) * i / kSteps,
                 from.y + (to.y - from.y) * i / kSteps});
  }
  ux::SleepMs(20);
  Release(b);
}

void Key(const char* keysym, unsigned modifiers) {
  ModifierChange(modifiers, true);
  unsigned long sym = ux::Keysym(keysym);
  ux::KeyChange(sym, true);
  ux::KeyChange(sym, false);
  ModifierChange(modifiers, false);
}

void Type(const std::string& text) {
  for (unsigned char c : text) {
    // X keysyms of Latin-1 characters equal their codes, so a byte serves as its own keysym; a
    // newline does not and becomes Return.
    unsigned long sym = c == '\n' ? ux::Keysym("Return") : c;
    bool shift = ux::NeedsShift(sym);
    if (shift) ModifierChange(kShift, true);
    ux::KeyChange(sym, true);
    ux::KeyChange(sym, false);
    if (shift) ModifierChange(kShift, false);
  }
}

HWND FindTopWindow(const char* class_name, const char* caption,
                   int timeout_ms) {
  HWND found = nullptr;
  PumpUntil(
      [&] { return (found = FindWindowA(class_name, caption)) != nullptr; },
      timeout_ms);
  return found;
}

Program::~Program() {
  // Wait sets pid_ to -1, so a process already collected is not signalled again.
  if (pid_ > 0) ux::KillChild(pid_);
  if (out_ >= 0) ux::CloseFd(out_);
}

bool Program::Start(const std::string& path,
                    const std::vector<std::string>& args) {
  std::vector<std::string> argv{"wine", path};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = ux::Spawn(argv, &out_);
  return pid_ > 0;
}

// Keeps unread output in pending_ and hands out one line at a time: "ab\r\ncd" gives "ab" and
// leaves "cd". A complete line is returned even when the time is up; a last piece without a
// newline is not.
bool Program::ReadLine(std::string& line, int timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    auto end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, end + 1);
      return true;
    }
    int left = timeout_ms - static_cast<int>(GetTickCount() - start);
    if (left <= 0 || out_ < 0) return false;
    // Messages of this thread keep flowing while it waits.
    Pump(0);
    // Waits at most 20 ms at a time, so that messages are taken in between.
    if (ux::ReadSome(out_, pending_, left < 20 ? left : 20) < 0) return false;
  }
}

int Program::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  int code = ux::WaitChild(pid_, timeout_ms);
  // A negative code means the child was not collected, so it is killed and reaped here.
  if (code < 0) ux::KillChild(pid_);
  pid_ = -1;
  return code;
}

std::string ProgramFolder() { return ux::ThisProgramFolder(); }

std::vector<std::uint8_t> CapturedSound() {
  return ux::ReadFile(ux::Environment("GUI_SESSION_SOUND"));
}

void ClearSound() { ux::RemoveFile(ux::Environment("GUI_SESSION_SOUND")); }

bool PlaysRepeated(const std::vector<std::uint8_t>& played,
                   const std::vector<std::uint8_t>& wave, int times) {
  if (played.size() < wave.size() ||
      !std::equal(wave.begin(), wave.end(), played.begin()))
    return false;
  // Later repeats are recognised by the wave's first 4096 bytes, or by all of it when it is
  // shorter.
  const auto opening = wave.begin() + std::min<std::size_t>(wave.size(), 4096);
  auto from = played.begin() + static_cast<long>(wave.size());
  for (int i = 1; i < times; ++i) {
    from = std::search(from, played.end(), wave.begin(), opening);
    if (from == played.end()) return false;
    // Steps past this match, or the next search would find the same start again.
    ++from;
  }
  return true;
}

}  // namespace gui_test
