// fake_port.cpp - windows as records, for the core's tests.
#include "host/testing/fake_port.h"

#include <strings.h>

#include <cstring>

#include "controls/interface/test_control/test_control.h"

namespace host {

bool FakePort::LoadControlLibrary(const std::string& path,
                                  HostInstance* instance, HostLinkFn* link,
                                  InitControlsFn* init, std::string* error) {
  const size_t slash = path.rfind('/');
  // Just the part after the last slash counts, or the whole path when it has none: "lib/probe2"
  // loads, "probe/other" does not.
  const std::string file =
      path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (file.rfind("probe", 0) != 0) {
    *error = "cannot load " + path;
    // The three outputs are left unset on failure, so the caller must not use them.
    return false;
  }
  *instance = reinterpret_cast<HostInstance>(0x1000);
  *link = VBHOSTLINK;
  *init = ProbeInit;
  return true;
}

// Nothing is stored: a class is accepted when its base class is one of three known names, in any
// letter case.
bool FakePort::RegisterControlClass(const ControlClass& cls,
                                    std::string* error) {
  for (const char* known : {"static", "button", "ListBox"}) {
    if (strcasecmp(known, cls.base_class.c_str()) == 0) return true;
  }
  *error = "the platform has no window class " + cls.base_class;
  return false;
}

// A form's record keeps a null control, so Send answers 0 for it and no messages are dispatched
// when it is destroyed. Handles count up from 0x100, so none is 0, the mark for no window.
uintptr_t FakePort::CreateFormWindow(Form&) {
  const uintptr_t w = next_window_++;
  windows[w] = Window{};
  return w;
}

uintptr_t FakePort::CreateControlWindow(Control& c) {
  const uintptr_t w = next_window_++;
  Window rec;
  rec.control = &c;
  rec.left = c.std.left;
  rec.top = c.std.top;
  rec.width = c.std.width;
  rec.height = c.std.height;
  // The record must be in the map before the messages below, since handling them may come back to
  // CallClass, which looks the window up by c.window.
  windows[w] = rec;
  c.window = w;  // as the platform does from the first creation message on
  // The host member must be set before a control window is made, as it is null at first.
  host->Dispatch(c, 0x0081, 0, 0);
  host->Dispatch(c, 0x0001, 0, 0);
  return w;
}

// An unknown window is ignored and not counted. For a control the two messages go out while its
// record still exists, so that their handling can still read it.
void FakePort::DestroyWindow(uintptr_t window) {
  auto it = windows.find(window);
  if (it == windows.end()) return;
  if (it->second.control != nullptr) {
    host->Dispatch(*it->second.control, 0x0002, 0, 0);
    host->Dispatch(*it->second.control, 0x0082, 0, 0);
  }
  // Erasing by handle rather than by iterator holds even if a dispatch above has already removed
  // the record.
  windows.erase(window);
  ++destroyed;
}

// The message passes through the host's Dispatch, not straight to CallClass, so the control gets
// to see it.
int32_t FakePort::Send(uintptr_t window, uint16_t message, HostWParam wparam,
                       HostLParam lparam) {
  auto it = windows.find(window);
  if (it == windows.end() || it->second.control == nullptr) return 0;
  return host->Dispatch(*it->second.control, message, wparam, lparam);
}

int32_t FakePort::CallClass(Control& c, uint16_t message, HostWParam wparam,
                            HostLParam lparam) {
  // Noted before the switch, so messages that have no case here are listed too.
  class_messages.push_back(message);
  Window& w = windows[c.window];
  switch (message) {
    case 0x0081:
      return 1;  // creation goes on
    case 0x000C:
      w.text = reinterpret_cast<const char*>(lparam);
      return 1;
    case 0x000D: {
      // A buffer of size 0 has no room even for the closing zero, and wparam - 1 would wrap round.
      if (wparam == 0) return 0;
      // wparam counts the closing zero: with "hello" and a size of 4, "hel" and the zero are
      // written and 3 is returned.
      const size_t n = std::min<size_t>(w.text.size(), wparam - 1u);
      std::memcpy(reinterpret_cast<char*>(lparam), w.text.data(), n);
      reinterpret_cast<char*>(lparam)[n] = 0;
      return static_cast<int32_t>(n);
    }
    case 0x000E:
      return static_cast<int32_t>(w.text.size());
    case 0x0030:
      w.font = wparam;
      return 0;
    case 0x0031:
      return static_cast<int32_t>(w.font);
    default:
      return 0;
  }
}

void FakePort::Move(uintptr_t window, int left, int top, int width,
                    int height) {
  Window& w = windows[window];
  w.left = left;
  w.top = top;
  w.width = width;
  w.height = height;
}

void FakePort::Show(uintptr_t window, bool visible) {
  windows[window].visible = visible;
}
void FakePort::Enable(uintptr_t window, bool enabled) {
  windows[window].enabled = enabled;
}
// Writes the record directly, so this change does not show in class_messages.
void FakePort::SetText(uintptr_t window, const std::string& text) {
  windows[window].text = text;
}
void FakePort::SetTabStop(uintptr_t window, bool stop) {
  windows[window].tab_stop = stop;
}
void FakePort::SetTabOrder(const std::vector<uintptr_t>& order) {
  tab_order = order;
}
void FakePort::Invalidate(uintptr_t window) { ++windows[window].invalidated; }

// Handles are not used again after DeleteFont, so a font left in the map at the end of a test was
// not deleted.
uintptr_t FakePort::MakeFont(const FontSpec& spec) {
  const uintptr_t f = next_font_++;
  fonts[f] = spec;
  return f;
}

void FakePort::DeleteFont(uintptr_t font) { fonts.erase(font); }

// No dialog is run: the template's name is noted and the start value comes back as the result.
intptr_t FakePort::RunDialog(HostInstance, const char* template_name,
                             const void*, intptr_t start, uintptr_t) {
  dialogs.push_back(template_name);
  return start;
}

void FakePort::RunPopup(uintptr_t) {}
// Counts the call and returns at once, so tests spend no time waiting.
void FakePort::Pump(int) { ++pumps; }

}  // namespace host
